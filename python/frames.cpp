// The library's six calls in Python's terms: frames are read and written in
// place through the buffer protocol, PCM comes and goes as int16 arrays of
// shape (samples, channels).
#include <audio_param_fields.h>
#include <tessivox.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "module.h"

namespace tessivox::python {
namespace {

constexpr size_t Frame525 = 120000, Frame625 = 144000;
constexpr size_t FirstPackHeader = 4323, FirstPackSystem = 4326;

size_t FrameBytesOf(int system) { return system == 0 ? Frame525 : Frame625; }

void NeedBytes(const BufferView& frame, size_t bytes, const std::string& why) {
    if (frame.size() < bytes) {
        throw py::value_error("frame holds " + std::to_string(frame.size()) + " bytes; " + why + " needs " +
                              std::to_string(bytes));
    }
}

// DV_AudioDec reads the whole frame of the system its first source pack names.
void NeedDecodable(const BufferView& frame) {
    NeedBytes(frame, Frame525, "a DV frame");
    const uint8_t* b = frame.data();
    if (b[FirstPackHeader] == 0x50 && (b[FirstPackSystem] & 0x20) != 0) {
        NeedBytes(frame, Frame625, "its source pack names 625/50, which");
    }
}

py::array_t<int16_t> PcmArray(const int16_t* pcm, int samples, int channels) {
    py::array_t<int16_t> out({samples, channels});
    if (samples > 0) std::memcpy(out.mutable_data(), pcm, static_cast<size_t>(samples) * channels * sizeof(int16_t));
    return out;
}

// The PCM an encoder reads: `pcm` (int16, shape (n, channels) or (n,) for one
// channel) copied into a zeroed buffer of the channel block's whole capacity.
std::vector<int16_t> EncoderPcm(const py::array& pcm, int channels, int capacity) {
    if (!py::dtype::of<int16_t>().is(pcm.dtype()) && !pcm.dtype().equal(py::dtype::of<int16_t>())) {
        throw py::type_error("pcm must be an int16 array, not " + std::string(py::str(pcm.dtype())));
    }
    const bool oneDim = pcm.ndim() == 1;
    if (!(oneDim && channels == 1) && !(pcm.ndim() == 2 && pcm.shape(1) == channels)) {
        throw py::value_error("pcm must have shape (samples, " + std::to_string(channels) + ")" +
                              (channels == 1 ? " or (samples,)" : "") + " for this arrangement, not " +
                              std::string(py::str(py::make_tuple(pcm.attr("shape")))));
    }
    const auto samples = static_cast<int64_t>(pcm.shape(0));
    if (samples > capacity) {
        throw py::value_error("pcm holds " + std::to_string(samples) + " sample frames; a channel block holds at most " +
                              std::to_string(capacity));
    }
    std::vector<int16_t> out(static_cast<size_t>(capacity) * channels, 0);
    const py::array_t<int16_t, py::array::c_style> contiguous(pcm);
    if (samples > 0) std::memcpy(out.data(), contiguous.data(), static_cast<size_t>(samples) * channels * 2);
    return out;
}

// Channels and capacity (sample frames) of an arrangement.
struct Shape {
    int channels, capacity;
};
Shape ShapeOf(int system, bool twelveBit, bool two) {
    const int samples16 = system == 0 ? 1620 : 1944, groups12 = system == 0 ? 1080 : 1296;
    return {two ? 2 : 1, twelveBit ? groups12 : samples16};
}

void Status(int32_t status, const char* call) {
    if (status == DV_AUDIO_OK) return;
    py::object error = ModuleErrors().frame(std::string(call) + " returned status " + std::to_string(status));
    error.attr("status") = status;
    PyErr_SetObject(ModuleErrors().frame.ptr(), error.ptr());
    throw py::error_already_set();
}

}  // namespace

void BindFrames(py::module_& m) {
    py::class_<DV_AudioParam> params(
        m, "AudioParams", "The AAUX source-pack fields of one channel block and the counts derived from them.");
    params.def(py::init([](const py::kwargs& fields) {
                   DV_AudioParam p{};
                   for (const auto& [key, value] : fields) {
                       const std::string name = py::str(key);
                       const auto* f = std::find_if(std::begin(AudioParamFields), std::end(AudioParamFields),
                                                    [&name](const AudioParamField& pf) { return name == pf.name; });
                       if (f == std::end(AudioParamFields)) throw py::type_error("AudioParams has no field " + name);
                       p.*(f->member) = value.cast<int32_t>();
                   }
                   return p;
               }),
               "AudioParams(**fields): every field 0 unless given.");
    for (const AudioParamField& f : AudioParamFields) params.def_readwrite(f.name, f.member);
    params.def_property_readonly(
            "reserved",
        [](const DV_AudioParam& p) {
            py::list words;
            for (const int32_t w : p.reserved) words.append(w);
            return words;
        },
            "The eleven reserved words.")
        .def("__repr__", [](const DV_AudioParam& p) {
            return "AudioParams(system=" + std::to_string(p.system) + ", qu=" + std::to_string(p.qu) +
                   ", smp=" + std::to_string(p.smp) + ", chn=" + std::to_string(p.chn) + ", pa=" +
                   std::to_string(p.pa) + ", audio_mode=" + std::to_string(p.audio_mode) + ", af_size=" +
                   std::to_string(p.af_size) + ", samples=" + std::to_string(p.samples) + ", channels=" +
                   std::to_string(p.channels) + ")";
        });

    py::class_<DVAudioFormat>(m, "Format", "An arrangement stated by the caller, for decode_as and encode_as.")
        .def(py::init([](int32_t system, int32_t quantization, int32_t four_channel, int32_t independent,
                         int32_t channel, int32_t samples) {
                 return DVAudioFormat{system, 0, quantization, four_channel, independent, channel, samples};
             }),
             py::kw_only(), py::arg("system") = 0, py::arg("quantization") = 0, py::arg("four_channel") = 0,
             py::arg("independent") = 0, py::arg("channel") = 0, py::arg("samples") = 0,
             "system: 0 = 525/60, other = 625/50; four_channel: 1 = 12-bit; independent: nonzero = one channel;\n"
             "channel: the channel block (and, 12-bit, the sample place); samples: sample frames to keep;\n"
             "quantization: decoding, 1 = conceal the 12-bit invalid code.")
        .def_readwrite("system", &DVAudioFormat::system)
        .def_readwrite("quantization", &DVAudioFormat::quantization)
        .def_readwrite("four_channel", &DVAudioFormat::four_channel)
        .def_readwrite("independent", &DVAudioFormat::independent)
        .def_readwrite("channel", &DVAudioFormat::channel)
        .def_readwrite("samples", &DVAudioFormat::samples)
        .def("__repr__", [](const DVAudioFormat& f) {
            return "Format(system=" + std::to_string(f.system) + ", quantization=" + std::to_string(f.quantization) +
                   ", four_channel=" + std::to_string(f.four_channel) + ", independent=" +
                   std::to_string(f.independent) + ", channel=" + std::to_string(f.channel) + ", samples=" +
                   std::to_string(f.samples) + ")";
        });

    m.def(
        "audio_info",
        [](py::handle frame) {
            const BufferView view(frame, false, "frame");
            NeedBytes(view, Frame525, "a DV frame");
            DV_AudioParam first{}, second{};
            int32_t status;
            {
                py::gil_scoped_release release;
                status = DV_AudioInfo(view.data(), &first, &second);
            }
            Status(status, "DV_AudioInfo");
            return py::make_tuple(first, second);
        },
        py::arg("frame"),
        "audio_info(frame) -> (AudioParams, AudioParams)\n\n"
        "The source packs of both channel blocks. `frame` is any buffer of at least 120000 bytes.\n"
        "Raises FrameError (with .status) when a pack is missing or the frame is not at normal speed.");

    m.def(
        "decode_frame",
        [](py::handle frame, int block, int channel) {
            const BufferView view(frame, false, "frame");
            NeedDecodable(view);
            DV_AudioParam p{};
            p.second_block = block;
            p.second_channel = channel;
            std::array<int16_t, DV_AUDIO_DEC_PCM_BYTES / 2> pcm{};
            int32_t status;
            {
                py::gil_scoped_release release;
                status = DV_AudioDec(view.data(), pcm.data(), &p);
            }
            const bool ok = status == DV_AUDIO_OK;
            return py::make_tuple(status, PcmArray(pcm.data(), ok ? p.samples : 0, ok ? p.channels : 1), p);
        },
        py::arg("frame"), py::arg("block") = 0, py::arg("channel") = 0,
        "decode_frame(frame, block=0, channel=0) -> (status, pcm, AudioParams)\n\n"
        "Decodes channel block `block` (0 or 1; 16-bit stereo takes both) as its own source pack describes it;\n"
        "`channel` 1 picks the second sample place of 12-bit AUDIO MODE 2. Invalid samples are concealed.\n"
        "The status is returned, never raised: on success pcm is int16 of shape (samples, channels),\n"
        "otherwise it has no rows. `frame` needs the bytes of the system its first source pack names.");

    m.def(
        "decode_as",
        [](py::handle frame, const DVAudioFormat& format) {
            const BufferView view(frame, false, "frame");
            NeedBytes(view, FrameBytesOf(format.system), "a frame of the format's system");
            const Shape shape = ShapeOf(format.system, format.four_channel == 1, format.independent == 0);
            std::vector<int16_t> pcm(static_cast<size_t>(shape.capacity) * shape.channels);
            int32_t status;
            {
                py::gil_scoped_release release;
                status = DVDecodeAudio(view.data(), pcm.data(), &format);
            }
            int rows = 0;
            if (status == DV_AUDIO_OK) {
                rows = format.samples > 0 && format.samples < shape.capacity ? format.samples : shape.capacity;
            }
            return py::make_tuple(status, PcmArray(pcm.data(), rows, shape.channels), format);
        },
        py::arg("frame"), py::arg("format"),
        "decode_as(frame, format) -> (status, pcm, Format)\n\n"
        "Decodes the arrangement `format` states, reading no pack. pcm holds format.samples sample frames\n"
        "(the channel block's whole capacity when samples is 0 or larger). The status is returned.");

    m.def(
        "encode_frame",
        [](py::handle frame, const py::array& pcm, DV_AudioParam params) {
            const BufferView view(frame, true, "frame");
            NeedBytes(view, FrameBytesOf(params.system), "a frame of the params' system");
            const Shape shape = ShapeOf(params.system, params.qu == 1, params.channels == 2);
            std::vector<int16_t> in = EncoderPcm(pcm, shape.channels, shape.capacity);
            params.samples = static_cast<int32_t>(pcm.shape(0));
            int32_t status;
            {
                py::gil_scoped_release release;
                status = DV_AudioEnc(view.data(), in.data(), &params);
            }
            Status(status, "DV_AudioEnc");
            return params;
        },
        py::arg("frame"), py::arg("pcm"), py::arg("params"),
        "encode_frame(frame, pcm, params) -> AudioParams\n\n"
        "Encodes pcm (int16, shape (samples, channels)) into the first channel block of a writable frame\n"
        "(both, for 16-bit stereo) and writes the source and source control packs of every DIF sequence.\n"
        "params gives system, qu (0 = 16-bit, 1 = 12-bit), smp and channels; samples is taken from pcm.\n"
        "Returns the params as written; raises FrameError (with .status) on a status other than success.");

    m.def(
        "encode_as",
        [](py::handle frame, const py::array& pcm, const DVAudioFormat& format) {
            const BufferView view(frame, true, "frame");
            NeedBytes(view, FrameBytesOf(format.system), "a frame of the format's system");
            const Shape shape = ShapeOf(format.system, format.four_channel == 1, format.independent == 0);
            std::vector<int16_t> in = EncoderPcm(pcm, shape.channels, shape.capacity);
            DVAudioFormat f = format;
            if (f.samples <= 0) f.samples = static_cast<int32_t>(pcm.shape(0));
            int32_t status;
            {
                py::gil_scoped_release release;
                status = DVEncodeAudio(view.data(), in.data(), &f);
            }
            Status(status, "DVEncodeAudio");
        },
        py::arg("frame"), py::arg("pcm"), py::arg("format"),
        "encode_as(frame, pcm, format) -> None\n\n"
        "Encodes pcm into the channel block `format` names, writing no pack. Raises FrameError on a status\n"
        "other than success.");
}

}  // namespace tessivox::python

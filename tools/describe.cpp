#include "describe.h"

#include "format/system_layout.h"

namespace tool {

const char* StatusText(int32_t status) {
    switch (status) {
        case DV_AUDIO_OK: return "ok";
        case DV_AUDIO_NO_SOURCE_PACK: return "AAUX source pack missing";
        case DV_AUDIO_BAD_SOURCE_CONTROL: return "AAUX source control pack missing or not at normal speed";
        case DV_AUDIO_UNDECODABLE: return "audio mode not decodable";
        case DV_AUDIO_BAD_QUANTIZATION: return "unsupported quantisation";
        case DV_AUDIO_STEREO_SECOND_BLOCK: return "stereo audio asked for from the second channel block";
        default: return "unknown status";
    }
}

std::string SystemName(int32_t system) { return system == 0 ? "525/60" : "625/50"; }

int RateHz(int32_t smp) {
    switch (smp) {
        case 0: return 48000;
        case 1: return 44100;
        case 2: return 32000;
        default: return 0;
    }
}

std::string RateName(int32_t smp) {
    switch (smp) {
        case 0: return "48 kHz";
        case 1: return "44.1 kHz";
        case 2: return "32 kHz";
        default: return "SMP " + std::to_string(smp);
    }
}

std::string QuantizationName(int32_t qu) {
    switch (qu) {
        case 0: return "16-bit";
        case 1: return "12-bit";
        default: return "QU " + std::to_string(qu);
    }
}

int32_t ChannelBlockCapacity(int32_t system, bool twelveBit) {
    const tessivox::SystemLayout& layout = tessivox::LayoutFor(system);
    return twelveBit ? layout.groups12 : layout.samples16;
}

}  // namespace tool

#include "format/aaux_read.h"

#include "format/sample_counts.h"

namespace tessivox {

void ReadSourcePack(const uint8_t* pack, DV_AudioParam* param) {
    const uint8_t pc1 = pack[4];
    const uint8_t pc2 = pack[5];
    const uint8_t pc3 = pack[6];
    const uint8_t pc4 = pack[7];
    param->lf = pc1 >> 7;
    param->af_size = pc1 & 0x3F;
    param->sm = pc2 >> 7;
    param->chn = (pc2 >> 5) & 0x03;
    param->pa = (pc2 >> 4) & 0x01;
    param->audio_mode = pc2 & 0x0F;
    param->ml = (pc3 >> 6) & 0x01;
    param->system = (pc3 >> 5) & 0x01;
    param->stype = pc3 & 0x1F;
    param->ef = pc4 >> 7;
    param->tc = (pc4 >> 6) & 0x01;
    param->smp = (pc4 >> 3) & 0x07;
    param->qu = pc4 & 0x07;

    const int32_t index = SampleTableIndex(param->smp, param->system);
    if (InSampleTable(index)) {
        param->max_samples = MaxSamples[index];
        param->samples = MinSamples[index] + param->af_size;
    } else {
        param->max_samples = 0;
        param->samples = 0;
    }
}

int32_t DecodedChannels(const DV_AudioParam& param) {
    if (param.chn == 0) {
        return param.pa != 0 ? 1 : 2;
    }
    switch (param.audio_mode) {
        case 0:
            return 2;
        case 1:
        case 2:
            return 1;
        default:
            return 0;
    }
}

int32_t PcmBytesOf(int32_t channels, int32_t samples) {
    return static_cast<int32_t>(static_cast<uint32_t>(channels) * static_cast<uint32_t>(samples) * 2u);
}

SpeedTest TestSourceControlPack(const uint8_t* control, int32_t system) {
    if (control[PackHeaderByte] != SourceControlHeader) {
        return SpeedTest::Refused;
    }
    const uint8_t pc3 = control[6];
    const uint8_t smpteNormal = system == 0 ? 0xF8 : 0xE4;
    if (pc3 == 0xA0 || pc3 == smpteNormal) {
        return SpeedTest::Normal;
    }
    return pc3 == 0xFF ? SpeedTest::NoInformation : SpeedTest::Refused;
}

}  // namespace tessivox

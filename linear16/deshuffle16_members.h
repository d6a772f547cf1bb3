// The members of Deshuffle16<System>, written once for every variant: the
// including file defines DeshuffleKernel<System, Channels, Scan> in the
// namespace of its instruction set, then includes this there.
template <class System>
void Deshuffle16<System>::Mono(const uint8_t* block, int16_t* pcm, const int32_t* offsets) {
    DeshuffleKernel<System, 1, false>(block, pcm, offsets, 0, 0, 0);
}
template <class System>
void Deshuffle16<System>::Stereo(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance) {
    DeshuffleKernel<System, 2, false>(frame, pcm, offsets, distance, 0, 0);
}
template <class System>
bool Deshuffle16<System>::ScanMono(const uint8_t* block, int16_t* pcm, const int32_t* offsets, int32_t count,
                                   uint32_t code) {
    return DeshuffleKernel<System, 1, true>(block, pcm, offsets, 0, count, code);
}
template <class System>
bool Deshuffle16<System>::ScanStereo(const uint8_t* frame, int16_t* pcm, const int32_t* offsets, int32_t distance,
                                     int32_t count, uint32_t code) {
    return DeshuffleKernel<System, 2, true>(frame, pcm, offsets, distance, count, code);
}

TESSIVOX_INSTANTIATE_SYSTEMS(Deshuffle16)

// The members of Shuffle16<System>, written once for every variant: the
// including file defines ShuffleKernel<System, Channels> in the namespace of
// its instruction set, then includes this there.
template <class System>
void Shuffle16<System>::Mono(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    ShuffleKernel<System, 1>(block, pcm, offsets, 0);
}
template <class System>
void Shuffle16<System>::Stereo(uint8_t* frame, const int16_t* pcm, const int32_t* offsets, int32_t distance) {
    ShuffleKernel<System, 2>(frame, pcm, offsets, distance);
}

TESSIVOX_INSTANTIATE_SYSTEMS(Shuffle16)

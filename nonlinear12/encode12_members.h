// The members of Encode12<System>, written once for every variant: the
// including file defines EncodeKernel<System, Place> in the namespace of its
// instruction set, then includes this there.
template <class System>
void Encode12<System>::Pair(uint8_t* block, const int16_t* pcm, const int32_t* offsets) {
    EncodeKernel<System, SamplePlace::Both>(block, pcm, offsets, System::Groups12);
}
template <class System>
void Encode12<System>::First(uint8_t* block, const int16_t* pcm, const int32_t* offsets, int32_t count) {
    EncodeKernel<System, SamplePlace::First>(block, pcm, offsets, count);
}

TESSIVOX_INSTANTIATE_SYSTEMS(Encode12)

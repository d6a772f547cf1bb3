// The members of Decode12<System>, written once for every variant: the
// including file defines DecodeKernel<System, Place, Scan> in the namespace of
// its instruction set, then includes this there.
template <class System>
void Decode12<System>::Pair(const uint8_t* block, int16_t* pcm) {
    DecodeKernel<System, SamplePlace::Both, false>(block, pcm, 0);
}
template <class System>
void Decode12<System>::First(const uint8_t* block, int16_t* pcm) {
    DecodeKernel<System, SamplePlace::First, false>(block, pcm, 0);
}
template <class System>
void Decode12<System>::Second(const uint8_t* block, int16_t* pcm) {
    DecodeKernel<System, SamplePlace::Second, false>(block, pcm, 0);
}
template <class System>
bool Decode12<System>::ScanPair(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeKernel<System, SamplePlace::Both, true>(block, pcm, count);
}
template <class System>
bool Decode12<System>::ScanFirst(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeKernel<System, SamplePlace::First, true>(block, pcm, count);
}
template <class System>
bool Decode12<System>::ScanSecond(const uint8_t* block, int16_t* pcm, int32_t count) {
    return DecodeKernel<System, SamplePlace::Second, true>(block, pcm, count);
}

TESSIVOX_INSTANTIATE_SYSTEMS(Decode12)

// Defines the six interface functions for the test programs by forwarding to
// tessivox.dll, resolved by their decorated stdcall names, so that the same API
// tests run against the DLL as a Windows host would load it.
#include "win32/dll_api.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "tessivox.h"

void* ResolveExport(const char* decoratedName) {
    static const HMODULE dll = LoadLibraryA("tessivox.dll");
    if (!dll) {
        std::fprintf(stderr, "cannot load tessivox.dll (error %lu)\n", GetLastError());
        std::abort();
    }
    FARPROC fn = GetProcAddress(dll, decoratedName);
    if (!fn) {
        std::fprintf(stderr, "tessivox.dll does not export %s\n", decoratedName);
        std::abort();
    }
    return reinterpret_cast<void*>(fn);
}

namespace {

template <class Fn>
Fn Export(const char* decoratedName) {
    return reinterpret_cast<Fn>(ResolveExport(decoratedName));
}

}  // namespace

extern "C" {

int32_t TESSIVOX_CALL DV_AudioInit(int32_t ignored) {
    static const auto fn = Export<decltype(&DV_AudioInit)>("_DV_AudioInit@4");
    return fn(ignored);
}
int32_t TESSIVOX_CALL DV_AudioInfo(const uint8_t* frame, DV_AudioParam* first, DV_AudioParam* second) {
    static const auto fn = Export<decltype(&DV_AudioInfo)>("_DV_AudioInfo@12");
    return fn(frame, first, second);
}
int32_t TESSIVOX_CALL DV_AudioDec(const uint8_t* frame, int16_t* pcm, DV_AudioParam* param) {
    static const auto fn = Export<decltype(&DV_AudioDec)>("_DV_AudioDec@12");
    return fn(frame, pcm, param);
}
int32_t TESSIVOX_CALL DV_AudioEnc(uint8_t* frame, const int16_t* pcm, DV_AudioParam* param) {
    static const auto fn = Export<decltype(&DV_AudioEnc)>("_DV_AudioEnc@12");
    return fn(frame, pcm, param);
}
int32_t TESSIVOX_CALL DVDecodeAudio(const uint8_t* frame, int16_t* pcm, const DVAudioFormat* format) {
    static const auto fn = Export<decltype(&DVDecodeAudio)>("_DVDecodeAudio@12");
    return fn(frame, pcm, format);
}
int32_t TESSIVOX_CALL DVEncodeAudio(uint8_t* frame, const int16_t* pcm, const DVAudioFormat* format) {
    static const auto fn = Export<decltype(&DVEncodeAudio)>("_DVEncodeAudio@12");
    return fn(frame, pcm, format);
}

}  // extern "C"

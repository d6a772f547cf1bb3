// DV_AudioInit: nothing to initialise; returns once no other call is running.
#include "interface/library_lock.h"
#include "interface/tessivox.h"

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioInit(int32_t) {
    tessivox::LibraryLockGuard lock;
    return DV_AUDIO_OK;
}

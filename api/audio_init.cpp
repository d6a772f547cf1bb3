// DV_AudioInit: nothing to initialise; returns once no other call is running.
#include "platform/library_lock.h"
#include "tessivox.h"

extern "C" TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioInit(int32_t) {
    tessivox::LibraryLockGuard lock;
    return DV_AUDIO_OK;
}

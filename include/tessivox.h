/* tessivox: audio of 25 Mbit/s DV frames to and from 16-bit PCM.
 * Plain C interface; every function takes one whole frame (120000 bytes in
 * 525/60, 144000 bytes in 625/50) and returns a status. */
#ifndef TESSIVOX_H
#define TESSIVOX_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define TESSIVOX_CALL __stdcall
#else
#define TESSIVOX_CALL
#endif

#if defined(_WIN32)
#define TESSIVOX_API
#else
#define TESSIVOX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The AAUX source-pack fields of one channel block and the counts derived
 * from them; the field order is part of the ABI. */
typedef struct DV_AudioParam {
    int32_t af_size;
    int32_t lf;
    int32_t audio_mode;
    int32_t pa;
    int32_t chn;
    int32_t sm;
    int32_t stype;
    int32_t system; /* 50/60: 0 = 525/60, 1 = 625/50 */
    int32_t ml;
    int32_t qu;
    int32_t smp; /* 0 = 48 kHz, 1 = 44.1 kHz, 2 = 32 kHz */
    int32_t tc;
    int32_t ef;
    int32_t reserved[11];
    int32_t max_samples;
    int32_t samples;
    int32_t channels;
    int32_t bytes;
    int32_t second_block;   /* DV_AudioDec input: nonzero = second channel block */
    int32_t second_channel; /* DV_AudioDec input: 1 = second sample place (12-bit AUDIO MODE 2) */
} DV_AudioParam;

/* An arrangement stated by the caller, for DVDecodeAudio and DVEncodeAudio. */
typedef struct DVAudioFormat {
    int32_t system; /* 0 = 525/60, other = 625/50 */
    int32_t reserved;
    int32_t quantization; /* decode: 1 = conceal the 12-bit invalid code */
    int32_t four_channel; /* 0 = 16-bit, 1 = 12-bit four-channel */
    int32_t independent;  /* 0 = two interleaved channels, other = one channel */
    int32_t channel;
    int32_t samples;
} DVAudioFormat;

#ifdef __cplusplus
static_assert(sizeof(DV_AudioParam) == 120, "DV_AudioParam is 30 words");
static_assert(sizeof(DVAudioFormat) == 28, "DVAudioFormat is 7 words");
#else
_Static_assert(sizeof(DV_AudioParam) == 120, "DV_AudioParam is 30 words");
_Static_assert(sizeof(DVAudioFormat) == 28, "DVAudioFormat is 7 words");
#endif

enum {
    DV_AUDIO_OK = 0,
    DV_AUDIO_NO_SOURCE_PACK = 2,       /* AAUX source pack missing */
    DV_AUDIO_BAD_SOURCE_CONTROL = 5,   /* source control pack missing or not normal speed */
    DV_AUDIO_UNDECODABLE = 6,          /* AUDIO MODE or channel index not decodable */
    DV_AUDIO_BAD_QUANTIZATION = 7,     /* quantisation neither 16-bit nor 12-bit */
    DV_AUDIO_STEREO_SECOND_BLOCK = 8   /* 16-bit stereo asked for from the second channel block */
};

/* Smallest PCM buffer that holds what DV_AudioDec may write for any frame. */
enum { DV_AUDIO_DEC_PCM_BYTES = 7836 };

TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioInit(int32_t ignored);
TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioInfo(const uint8_t* frame, DV_AudioParam* first,
                                                DV_AudioParam* second);
TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioDec(const uint8_t* frame, int16_t* pcm,
                                               DV_AudioParam* param);
TESSIVOX_API int32_t TESSIVOX_CALL DV_AudioEnc(uint8_t* frame, const int16_t* pcm,
                                               DV_AudioParam* param);
TESSIVOX_API int32_t TESSIVOX_CALL DVDecodeAudio(const uint8_t* frame, int16_t* pcm,
                                                 const DVAudioFormat* format);
TESSIVOX_API int32_t TESSIVOX_CALL DVEncodeAudio(uint8_t* frame, const int16_t* pcm,
                                                 const DVAudioFormat* format);

#ifdef __cplusplus
}
#endif

#endif

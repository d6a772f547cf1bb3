"""Audio of 25 Mbit/s DV frames and tapes as numpy arrays.

Frames: audio_info, decode_frame, decode_as, encode_frame, encode_as (the library's
calls, on any buffer holding one DV frame). Tapes: open() decodes a whole file into
segments of int16 audio, one row per frame and the report; stream() walks a long
tape in chunks.
"""

from ._tessivox import (  # noqa: F401
    AudioParams,
    Error,
    Format,
    FrameError,
    MergeError,
    NotDVError,
    OutputError,
    Segment,
    Tape,
    Stream,
    UnreadableError,
    audio_info,
    decode_as,
    decode_frame,
    encode_as,
    encode_frame,
    merge,
    open,
    stream,
)

__all__ = [
    "AudioParams", "Error", "Format", "FrameError", "MergeError", "NotDVError", "OutputError",
    "Segment", "Tape", "UnreadableError", "audio_info", "decode_as", "decode_frame", "encode_as",
    "encode_frame", "merge", "open", "Stream", "stream",
]

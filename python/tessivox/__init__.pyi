from os import PathLike
from typing import BinaryIO, Iterator, Optional, Union

import numpy as np
import numpy.typing as npt

Buffer = Union[bytes, bytearray, memoryview, npt.NDArray[np.uint8]]
WritableBuffer = Union[bytearray, memoryview, npt.NDArray[np.uint8]]
Source = Union[str, PathLike, BinaryIO, bytes, bytearray, memoryview]

class Error(RuntimeError): ...
class FrameError(Error):
    status: int
class NotDVError(Error): ...
class UnreadableError(Error): ...
class OutputError(Error): ...
class MergeError(Error): ...

class AudioParams:
    af_size: int
    lf: int
    audio_mode: int
    pa: int
    chn: int
    sm: int
    stype: int
    system: int
    ml: int
    qu: int
    smp: int
    tc: int
    ef: int
    max_samples: int
    samples: int
    channels: int
    bytes: int
    second_block: int
    second_channel: int
    @property
    def reserved(self) -> list[int]: ...
    def __init__(self, **fields: int) -> None: ...

class Format:
    system: int
    quantization: int
    four_channel: int
    independent: int
    channel: int
    samples: int
    def __init__(self, *, system: int = 0, quantization: int = 0, four_channel: int = 0,
                 independent: int = 0, channel: int = 0, samples: int = 0) -> None: ...

def audio_info(frame: Buffer) -> tuple[AudioParams, AudioParams]: ...
def decode_frame(frame: Buffer, block: int = 0, channel: int = 0
                 ) -> tuple[int, npt.NDArray[np.int16], AudioParams]: ...
def decode_as(frame: Buffer, format: Format) -> tuple[int, npt.NDArray[np.int16], Format]: ...
def encode_frame(frame: WritableBuffer, pcm: npt.NDArray[np.int16], params: AudioParams) -> AudioParams: ...
def encode_as(frame: WritableBuffer, pcm: npt.NDArray[np.int16], format: Format) -> None: ...

class Segment:
    @property
    def audio(self) -> npt.NDArray[np.int16]: ...
    @property
    def sample_rate(self) -> int: ...
    @property
    def system(self) -> str: ...
    @property
    def quantization(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def first_frame(self) -> int: ...
    @property
    def last_frame(self) -> int: ...
    @property
    def drift(self) -> int: ...

class Tape:
    @property
    def segments(self) -> list[Segment]: ...
    @property
    def frames(self) -> np.ndarray: ...
    @property
    def report(self) -> dict: ...
    @property
    def report_json(self) -> str: ...
    @property
    def events(self) -> list[dict]: ...
    def write(self, output: str, report: str = "", resample: int = 0) -> None: ...

def open(source: Source, errors: str = "hold", pair: Optional[int] = None, jobs: int = 1,
         fill_gaps: bool = False) -> Tape: ...

class Chunk:
    segment: int
    frames: np.ndarray
    audio: npt.NDArray[np.int16]

class Stream(Iterator[Chunk]):
    def __next__(self) -> Chunk: ...

def stream(source: Source, frames: int = 1000, errors: str = "hold", pair: Optional[int] = None,
           jobs: int = 1, fill_gaps: bool = False) -> Stream: ...

def merge(paths: list[Union[str, PathLike]], errors: str = "hold", pair: Optional[int] = None,
          jobs: int = 1) -> Tape: ...

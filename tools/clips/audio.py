"""Sound as samples: a take or a clip read into floats by ffmpeg (once, from
the open file, so that its name reaches no program; an MP4 file from a
scratch copy), and a clip written as 16-bit PCM WAV."""

import dataclasses
import os
import shutil
import stat
import struct
import tempfile
import wave

import numpy

from clips import programs

# The rate of every clip, and of the cleaning.
RATE = 44100
# RIFF sizes that recorders write while still recording, before they know
# the length: a file with one of these is not held to it.
UNKNOWN_SIZES = (0, 0xFFFFFFFF)


class Unusable(Exception):
    """A file that holds no sound to use: the message names it and the cause."""


@dataclasses.dataclass
class Sound:
    """Samples as floats, full scale 1.0 (a float file may go above it), one
    row a channel, and the rate in Hz."""
    samples: numpy.ndarray
    rate: int

    @property
    def seconds(self):
        return self.samples.shape[-1] / self.rate

    @property
    def channels(self):
        return self.samples.shape[0]


def read(path):
    """The sound of the file at `path`. Unusable for what is not a regular
    file (a device or a pipe would never end), a WAV file shorter than its
    header says, a file ffmpeg cannot decode or finds no sound in, and
    samples that are not finite numbers."""
    kind = file_kind(os.stat(path).st_mode)
    if kind:
        raise Unusable("%s is not a regular file but %s: give a recording saved as a file"
                       % (path, kind))
    flags = os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_BINARY", 0)
    descriptor = os.open(path, flags)
    with os.fdopen(descriptor, "rb", buffering=0) as stream:
        kind = file_kind(os.fstat(stream.fileno()).st_mode)
        if kind:  # it was swapped for something else since the look
            raise Unusable("%s is not a regular file but %s" % (path, kind))
        check_complete(stream, path)
        stream.seek(0)  # unbuffered: ffmpeg reads the same descriptor
        try:
            out, said = decoded_copy(stream, path) if is_mp4(stream) else decoded(
                "pipe:0", path, stream)
        except programs.ToolError as error:
            raise Unusable(str(error)) from None
    sound = from_wav_bytes(out, path)
    if not sound.samples.shape[-1]:
        raise Unusable("ffmpeg finds no sound in %s: %s: export it again"
                       % (path, programs.last_words(said) if said.strip() else "it holds none"))
    bad = numpy.count_nonzero(~numpy.isfinite(sound.samples))
    if bad:
        raise Unusable("%s holds %d samples that are not finite numbers (NaN or infinity): "
                       "export it again from the recording software" % (path, bad))
    return sound


def decoded(source, path, stream=None):
    """(the sound of `source`, ffmpeg's input, as a float WAV stream, what
    ffmpeg said), `path` naming it in a message."""
    return programs.run(["ffmpeg", "-hide_banner", "-nostdin", "-v", "error", "-i", source,
                         "-vn", "-f", "wav", "-c:a", "pcm_f32le", "-"], path, stdin=stream)


# An MP4 file (AAC in .m4a, as Windows's Voice Recorder and phones save it)
# may keep its index after its audio, which ffmpeg cannot seek back to in a
# pipe: it reads that kind from a scratch copy.
MP4_BOX = b"ftyp"


def is_mp4(stream):
    """Whether `stream` holds an MP4 file: its first box says what kind."""
    head = stream.read(8)
    stream.seek(0)
    return head[4:8] == MP4_BOX


def decoded_copy(stream, path):
    """decoded() of the rest of `stream`, from a copy in a scratch folder."""
    with scratch_folder() as scratch:
        copy = os.path.join(scratch, "take.m4a")
        try:
            with open(copy, "wb") as out:
                shutil.copyfileobj(stream, out)
        except OSError as error:  # as a full disk, which names no file
            raise OSError(error.errno, error.strerror, scratch) from None
        return decoded("file:" + copy, path)


def scratch_folder():
    """A temporary folder of the maker's own, gone when left: a file in it
    that Windows still holds locked stays behind, and the run goes on."""
    return tempfile.TemporaryDirectory(prefix="make_clips-", ignore_cleanup_errors=True)


def file_kind(mode):
    """What a file that is not a regular one is, in words; "" for a regular file."""
    for test, name in ((stat.S_ISDIR, "a folder"), (stat.S_ISFIFO, "a pipe (FIFO)"),
                       (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
                       (stat.S_ISSOCK, "a socket")):
        if test(mode):
            return name
    return "" if stat.S_ISREG(mode) else "not a file"


def check_complete(stream, path):
    """Unusable for a RIFF/WAVE file whose data chunk promises more bytes than
    the file holds: a copy or a recording cut short."""
    head = stream.read(12)
    if len(head) < 12 or head[:4] != b"RIFF" or head[8:12] != b"WAVE":
        return
    size = os.fstat(stream.fileno()).st_size
    offset, byte_rate = 12, 0
    while offset + 8 <= size:
        stream.seek(offset)
        chunk, length = struct.unpack("<4sI", stream.read(8))
        if chunk == b"fmt " and length >= 16:
            byte_rate = struct.unpack("<I", stream.read(12)[8:12])[0]
        if chunk == b"data":
            held = size - offset - 8
            if length not in UNKNOWN_SIZES and length > held:
                if byte_rate:
                    raise Unusable("%s is truncated: its header promises %.2f s of sound, the "
                                   "file holds %.2f s: copy or export it again"
                                   % (path, length / byte_rate, held / byte_rate))
                raise Unusable("%s is truncated: its header promises %d bytes of sound, the file "
                               "holds %d: copy or export it again" % (path, length, held))
            return
        offset += 8 + length + (length & 1)


def from_wav_bytes(data, what):
    """The Sound in a 32-bit float WAV stream as ffmpeg writes it to a pipe
    (sizes unknown, the data chunk running to the end)."""
    offset, channels, rate = 12, 0, 0
    while offset + 8 <= len(data):
        chunk, length = struct.unpack_from("<4sI", data, offset)
        if chunk == b"fmt ":
            channels, rate = struct.unpack_from("<HI", data, offset + 10)
        elif chunk == b"data":
            body = data[offset + 8:]
            body = body[:len(body) - len(body) % (4 * max(channels, 1))]
            samples = numpy.frombuffer(body, "<f4").astype(numpy.float64)
            if not channels or not rate:
                break
            return Sound(samples.reshape(-1, channels).T.copy(), rate)
        offset += 8 + length
    raise Unusable("ffmpeg gave no sound for %s" % what)


def write(path, samples, rate=RATE):
    """Writes mono `samples` (floats within full scale) to `path` as 16-bit
    PCM WAV, on disk before it returns."""
    pcm = numpy.clip(numpy.round(samples * 32767.0), -32768, 32767).astype("<i2")
    with open(path, "wb") as stream:
        with wave.open(stream, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(rate)
            out.writeframes(pcm.tobytes())
        stream.flush()
        os.fsync(stream.fileno())


def quantized(samples):
    """`samples` as write() stores them, read back: what the clip will hold."""
    return numpy.clip(numpy.round(samples * 32767.0), -32768, 32767) / 32767.0

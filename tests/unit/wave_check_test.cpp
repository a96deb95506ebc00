// modhost's clip check on crafted files: a row for each file that decoders
// play and for each way that they refuse one, each with its verdict; what
// stands at a clip's path instead of a file; and the set's format warnings.
#include "support/platform_support.h"
#include "support/temp_folder.h"
#include "wave_check.h"

#include <doctest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds WAVE files in memory from little-endian fields and checks what checkWaveFile, checkWave
// and formatWarnings say of them. The builders nest: le16 and le32 make the fields, formatBody and
// chunk join them, and riff wraps the chunks in a header whose size is right. A damaged file comes
// from overriding one field or from patching the finished bytes, so that one fault at a time is on
// trial. verdict turns a report into a single string, which each file row states in full. The
// failing-read case passes a callback instead of a file, and the warning cases start from reports
// made by hand.
std::string le16(unsigned value)
{
    return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

// The low half goes first, and le16 puts the low byte of each half first: 0x12345678 becomes the
// bytes 78 56 34 12.
std::string le32(std::uint32_t value)
{
    return le16(value & 0xFFFF) + le16(value >> 16);
}

// A chunk with its pad byte.
std::string chunk(const std::string& id, const std::string& body)
{
    // The size field counts the body without the pad byte: "abc" is stored with size 3 but takes
    // four bytes, so the next chunk starts at an even offset.
    return id + le32(static_cast<std::uint32_t>(body.size())) + body +
           (body.size() % 2 != 0 ? std::string(1, '\0') : "");
}

// A chunk header that claims `size` bytes of body, with none after it.
std::string chunkHeader(const std::string& id, std::uint32_t size)
{
    // Serves for sizes that the file does not keep, and for bodies that a row appends itself, such
    // as the "abc" that must go without its pad byte.
    return id + le32(size);
}

// The fields of a format chunk; the defaults make 16-bit mono at 44.1 kHz.
struct Fields {
    unsigned tag = 1;
    unsigned channels = 1;
    std::uint32_t rate = 44100;
    unsigned bits = 16;
    // Signed, so that 0 remains a value a row can ask for.
    int blockAlign = -1;         // -1: the frame's bytes
    // 64 bits wide, so that -1 stays apart from every 32-bit rate.
    std::int64_t byteRate = -1;  // -1: the rate times the block align
};

// Writes the 16 bytes that a plain and an extensible format chunk both begin with, working out the
// fields left at -1 from the others.
std::string formatBody(const Fields& f)
{
    // Bits round up to whole bytes, so 12-bit mono gets block align 2 and the bit depth is that
    // row's only fault. With 65,535 channels the product is 131,070, which le16 cuts to 65,534;
    // the row expects the channel count to be named, so the count has to be judged before the
    // block align.
    const unsigned align =
        f.blockAlign >= 0 ? static_cast<unsigned>(f.blockAlign) : f.channels * ((f.bits + 7) / 8);
    // Uses the align just chosen, even an overridden one: block align 3 at 44,100 Hz gives byte
    // rate 132,300. The row for a wrong block align thus has a byte rate that agrees with it.
    const std::uint32_t byteRate = f.byteRate >= 0 ? static_cast<std::uint32_t>(f.byteRate)
                                                   : static_cast<std::uint32_t>(f.rate * align);
    return le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(byteRate) + le16(align) +
           le16(f.bits);
}

std::string pcmGuidTail()
{
    // The explicit length is needed because the literal starts with a NUL; built from the bare
    // pointer, the string would be empty.
    return std::string("\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 12);
}

// WAVE_FORMAT_EXTENSIBLE around a subformat tag (1 PCM, 3 IEEE float); by
// default 24-bit mono at 48 kHz, all bits valid.
struct Extension {
    unsigned subformat = 1;
    int validBits = -1;  // -1: the container's bits
    // The bytes that follow this field: 2 of valid bits, 4 of channel mask, 4 of subformat and 12
    // of GUID tail.
    unsigned extensionSize = 22;
    std::string guidTail = pcmGuidTail();
};

// Takes the fields by value because it changes the tag. The result is 40 bytes: the 16 of
// formatBody, the 2 of the extension size and the 22 of the extension, whatever size the extension
// claims.
std::string extensibleBody(Fields f = {0xFFFE, 1, 48000, 24}, const Extension& e = {})
{
    // Holds for any tag the caller passes; the rows still write 0xFFFE because the tag is the
    // first member they must initialize.
    f.tag = 0xFFFE;
    return formatBody(f) + le16(e.extensionSize) +
           le16(e.validBits >= 0 ? static_cast<unsigned>(e.validBits) : f.bits) +
           le32(f.channels == 1 ? 4 : 3) + le32(e.subformat) + e.guidTail;
}

// A chunk ID is four bytes, so the space in "fmt " belongs to it. Extensible bodies go through
// chunk directly.
std::string fmt(const Fields& fields = {})
{
    return chunk("fmt ", formatBody(fields));
}

// The RIFF header around `chunks`, with the size that they take.
std::string riff(const std::string& chunks)
{
    // The size leaves out the first 8 bytes, "RIFF" and the size itself, but counts "WAVE". A
    // default format chunk of 24 bytes and a data chunk of 10 give size 38 in a file of 46 bytes.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// The same with the RIFF size `size`.
std::string riffSized(const std::string& chunks, std::uint64_t size)
{
    // Overwrites bytes 4 to 7 and leaves the chunks whole, so the header can promise more or less
    // than what follows. The parameter is 64-bit so that callers can add up sizes past 2 GiB
    // before the cast.
    return riff(chunks).replace(4, 4, le32(static_cast<std::uint32_t>(size)));
}

// An odd count gets a pad byte from chunk: data(3), one 24-bit mono frame, has four bytes after
// its header.
std::string data(std::size_t bytes)
{
    return chunk("data", std::string(bytes, '\x10'));
}

// What modhost prints after the path: "ok: " and the clip, or the problem.
std::string verdict(const WaveReport& report)
{
    // An empty problem is what marks a clip as playable, so the problem is looked at first.
    return report.problem.empty() ? "ok: " + describeClip(report) : report.problem;
}

std::string verdictOfBytes(const std::string& bytes)
{
    const TempFolder folder;
    const std::string path = folder.path() + "/clip.wav";
    writeFile(path, bytes);
    return verdict(checkWaveFile(path));
}

struct FileCase {
    const char* name;
    std::string bytes;
    std::string verdict;
};

// The end of the message for the compressed and float formats; each such row puts the format's
// name before it.
const std::string convert = ", not PCM: make 16-bit PCM clips of the recordings with "
                            "tools/make_clips.py --from RECORDINGS --out FOLDER";

TEST_CASE("WaveCheck: plays what decoders play, refuses what they refuse")
{
    const std::string mono16 = "mono, 16-bit, 44100 Hz";
    const std::string ext24 = chunk("fmt ", extensibleBody());
    // A reader that took the size 3 as the whole distance to the next chunk would land on the pad
    // byte and misread the format chunk after it.
    const std::string list = chunk("LIST", "abc");  // odd, so padded
    // Sample counts are chosen to give short, exact lengths: 882 bytes at 88,200 bytes a second
    // are 0.01 s, and so are 1,440 bytes at 144,000. In the row with a chunk past the RIFF chunk,
    // 4 + 24 + 8 + 2 counts the WAVE mark, the format chunk, the data header and only two of the
    // four sample bytes, so the file holds the samples but the RIFF chunk does not.
    const FileCase cases[] = {
        {"16-bit mono", riff(fmt() + data(882)), "ok: 0.01 s, " + mono16},
        {"8-bit", riff(fmt({1, 1, 8000, 8}) + data(80)), "ok: 0.01 s, mono, 8-bit, 8000 Hz"},
        {"24-bit stereo", riff(fmt({1, 2, 48000, 24}) + data(2880)),
         "ok: 0.01 s, stereo, 24-bit, 48000 Hz"},
        {"32-bit, 6 channels", riff(fmt({1, 6, 48000, 32}) + data(11520)),
         "ok: 0.01 s, 6 channels, 32-bit, 48000 Hz"},
        {"512 channels", riff(fmt({1, 512}) + data(1024)),
         "ok: 0.00 s, 512 channels, 16-bit, 44100 Hz"},
        {"extensible 24-bit", riff(ext24 + data(1440)), "ok: 0.01 s, mono, 24-bit, 48000 Hz"},
        {"no samples", riff(fmt() + data(0)), "ok: 0.00 s, " + mono16},
        {"odd chunk padded", riff(list + fmt() + data(882)), "ok: 0.01 s, " + mono16},
        {"odd last chunk without its pad byte",
         riff(fmt() + data(882) + chunkHeader("note", 3) + "abc"), "ok: 0.01 s, " + mono16},
        {"bytes after the RIFF chunk", riff(fmt() + data(882)) + "ID3\x04junk",
         "ok: 0.01 s, " + mono16},

        {"RIFX", "RIFX" + riff(fmt() + data(2)).substr(4), "not a RIFF/WAVE file"},
        {"RIFF of another kind", riff(fmt() + data(2)).replace(8, 4, "AVI "),
         "not a RIFF/WAVE file"},
        {"shorter than a RIFF header", std::string("RIFF\x04\0\0\0WAV", 11),
         "not a RIFF/WAVE file"},
        {"empty", "", "not a RIFF/WAVE file"},
        {"RIFF size 0", riffSized(fmt() + data(2), 0),
         "RIFF size 0, less than the 4 bytes of its WAVE mark"},
        {"RIFF size 3", riffSized(fmt() + data(2), 3),
         "RIFF size 3, less than the 4 bytes of its WAVE mark"},
        {"RIFF size past the end", riff(fmt() + data(2)).substr(0, 40),
         "truncated: the RIFF header promises more bytes than the file holds"},
        {"RIFF size 4 GiB - 1", riffSized(fmt() + data(2), 0xFFFFFFFF),
         "truncated: the RIFF header promises more bytes than the file holds"},
        {"data past the end", riff(fmt() + chunkHeader("data", 1000) + std::string(100, '\0')),
         "chunk \"data\" claims 1000 bytes, more than the RIFF chunk holds"},
        // The size of the body alone, added to a 32-bit offset, wraps.
        {"chunk of 4 GiB - 1", riff(fmt() + data(2) + chunkHeader("LIST", 0xFFFFFFFF)),
         "chunk \"LIST\" claims 4294967295 bytes, more than the RIFF chunk holds"},
        {"chunk past the RIFF chunk", riffSized(fmt() + data(4), 4 + 24 + 8 + 2),
         "chunk \"data\" claims 4 bytes, more than the RIFF chunk holds"},
        // A chunk ID's bytes printed as they are could forge a line, cut the
        // message or reach the terminal.
        {"newline and tab in a chunk ID", riff(fmt() + data(2) + chunkHeader("\nok\t", 99)),
         "chunk \"\\x0Aok\\x09\" claims 99 bytes, more than the RIFF chunk holds"},
        {"NUL and escape in a chunk ID",
         riff(fmt() + data(2) + chunkHeader(std::string("\0\x1B[J", 4), 99)),
         "chunk \"\\x00\\x1B[J\" claims 99 bytes, more than the RIFF chunk holds"},
        {"quote, backslash and a high byte in a chunk ID",
         riff(fmt() + data(2) + chunkHeader("\"\\\xFF ", 99)),
         "chunk \"\\\"\\\\\\xFF \" claims 99 bytes, more than the RIFF chunk holds"},

        {"12-bit plain PCM", riff(fmt({1, 1, 44100, 12}) + data(2)),
         "12-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"1-bit", riff(fmt({1, 1, 44100, 1}) + data(2)),
         "1-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"7-bit", riff(fmt({1, 1, 44100, 7}) + data(2)),
         "7-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"no bits", riff(fmt({1, 1, 44100, 0}) + data(2)),
         "0-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"40-bit", riff(fmt({1, 1, 44100, 40}) + data(10)),
         "40-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"65,535 channels", riff(fmt({1, 65535}) + data(2)),
         "65535 channels, more than the 512 that decoders read"},
        {"513 channels", riff(fmt({1, 513}) + data(2)),
         "513 channels, more than the 512 that decoders read"},
        {"no channels", riff(fmt({1, 0}) + data(2)), "no channels"},
        {"no sample rate", riff(fmt({1, 1, 0}) + data(2)), "no sample rate"},
        {"sample rate 2^31 Hz", riff(fmt({1, 1, 0x80000000U, 8, 1, 0}) + data(2)),
         "sample rate 2147483648 Hz, more than the 2147483647 Hz that decoders read"},
        {"block align 0", riff(fmt({1, 1, 44100, 16, 0}) + data(2)),
         "block align 0, not 2: the bytes of a frame of 1 channel of 16 bits"},
        {"block align 3", riff(fmt({1, 1, 44100, 16, 3}) + data(2)),
         "block align 3, not 2: the bytes of a frame of 1 channel of 16 bits"},
        {"stereo block align 2", riff(fmt({1, 2, 44100, 16, 2}) + data(4)),
         "block align 2, not 4: the bytes of a frame of 2 channels of 16 bits"},
        {"byte rate 0", riff(fmt({1, 1, 44100, 16, -1, 0}) + data(2)),
         "byte rate 0, not 88200: the sample rate times the block align"},
        {"byte rate of another rate", riff(fmt({1, 2, 44100, 16, -1, 192000}) + data(4)),
         "byte rate 192000, not 176400: the sample rate times the block align"},
        {"extensible, 20 valid bits of 24",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 24}, {1, 20})) + data(3)),
         "20 valid bits in 24-bit samples: decoders read only samples whose bits "
         "are all valid"},
        {"extensible, no valid bits",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 24}, {1, 0})) + data(3)),
         "0 valid bits in 24-bit samples: decoders read only samples whose bits "
         "are all valid"},
        {"extensible, more valid bits than the container",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 16}, {1, 24})) + data(2)),
         "24 valid bits in 16-bit samples: decoders read only samples whose bits "
         "are all valid"},
        {"extensible, 12-bit container",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 12}, {1, 12})) + data(2)),
         "12-bit samples: PCM clips hold 8, 16, 24 or 32 bits"},
        {"extensible, wrong block align",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 24, 4})) + data(3)),
         "block align 4, not 3: the bytes of a frame of 1 channel of 24 bits"},
        {"extensible, wrong byte rate",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 24, -1, 1})) + data(3)),
         "byte rate 1, not 144000: the sample rate times the block align"},
        {"extensible, extension size 0",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 24}, {1, -1, 0})) + data(3)),
         "WAVE_FORMAT_EXTENSIBLE format chunk too short"},
        {"extensible cut short", riff(chunk("fmt ", formatBody({0xFFFE}) + le16(0)) + data(2)),
         "WAVE_FORMAT_EXTENSIBLE format chunk too short"},
        {"extensible of unknown subformat",
         riff(chunk("fmt ",
                    extensibleBody({0xFFFE, 1, 48000, 24}, {1, -1, 22, std::string(12, 'x')})) +
              data(3)),
         "WAVE_FORMAT_EXTENSIBLE of an unknown subformat, not PCM"},
        {"extensible float",
         riff(chunk("fmt ", extensibleBody({0xFFFE, 1, 48000, 32}, {3})) + data(4)),
         "IEEE float (WAVE_FORMAT_EXTENSIBLE)" + convert},
        {"float", riff(fmt({3, 1, 44100, 32}) + data(4)), "IEEE float" + convert},
        {"a-law", riff(fmt({6, 1, 8000, 8}) + data(2)), "A-law" + convert},
        {"unnamed tag", riff(fmt({0x1234}) + data(2)), "format tag 4660" + convert},
        {"short format chunk", riff(chunk("fmt ", "\x01") + data(2)), "format chunk too short"},

        {"data before the format chunk", riff(data(2) + fmt()),
         "data chunk before the format chunk"},
        {"two format chunks", riff(fmt({1, 2}) + fmt() + data(4)), "a second format chunk"},
        {"two data chunks", riff(fmt() + data(2) + data(2)), "a second data chunk"},
        {"no format chunk", riff(list), "no format chunk"},
        {"no data chunk", riff(fmt() + list), "no data chunk"},
        {"a partial frame", riff(fmt({1, 2}) + data(6)),
         "data chunk of 6 bytes, not a whole number of 4-byte frames"},
    };
    for (const FileCase& wave : cases) {
        // doctest knows the subcases of this loop by name alone, so every row needs a name of its
        // own.
        SUBCASE(wave.name)
        {
            CHECK(verdictOfBytes(wave.bytes) == wave.verdict);
        }
    }
}

// Files of 2 GiB and more, sparse: offsets and sizes past 2^31 and 2^32
// read in the 32-bit build as they do natively.
TEST_CASE("WaveCheck: clips of 2 GiB and more")
{
    // Widened before the shift, which would overflow a 32-bit signed int.
    const std::uint64_t twoGiB = std::uint64_t{1} << 31;
    const std::string head = fmt() + chunkHeader("data", 0x80000000U);  // 2 GiB of samples
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data header: the samples start at byte
    // 44.
    const std::uint64_t headBytes = 12 + head.size();
    // What follows the samples: a chunk that claims 100 bytes, of which the
    // file holds 16.
    const std::string tail = chunkHeader("LIST", 100) + std::string(16, '\0');
    struct LargeCase {
        const char* name;
        std::string head;
        // The length of the whole file, head and tail included.
        std::uint64_t size;
        std::string tail;
        std::string verdict;
    };
    // 2^31 bytes at 88,200 bytes a second are 24,347.89 s. In the last row the samples end at 44 +
    // 4,294,967,256, four bytes past 2^32, so an end offset kept in 32 bits would wrap to 4. The
    // RIFF chunk runs 3 bytes further, too few for another chunk header, and the clip must still
    // play.
    const LargeCase cases[] = {
        {"2 GiB of samples", riffSized(head, 4 + head.size() + twoGiB), headBytes + twoGiB, "",
         "ok: 24347.89 s, mono, 16-bit, 44100 Hz"},
        {"2 GiB of samples, cut short", riffSized(head, 4 + head.size() + twoGiB),
         headBytes + twoGiB - 2, "",
         "truncated: the RIFF header promises more bytes than the file holds"},
        {"a chunk past the end after 2 GiB",
         riffSized(head, 4 + head.size() + twoGiB + tail.size()), headBytes + twoGiB + tail.size(),
         tail, "chunk \"LIST\" claims 100 bytes, more than the RIFF chunk holds"},
        // The RIFF chunk ends 4 GiB in; the file goes on past 2^32 bytes.
        {"4 GiB of samples and bytes after the RIFF chunk",
         riffSized(fmt() + chunkHeader("data", 0xFFFFFFD8U), 0xFFFFFFFFU),
         (std::uint64_t{1} << 32) + 100, "", "ok: 48695.77 s, mono, 16-bit, 44100 Hz"},
    };
    for (const LargeCase& large : cases) {
        SUBCASE(large.name)
        {
            const TempFolder folder;
            const std::string path = folder.path() + "/clip.wav";
            writeSparseFile(path, large.head, large.size, large.tail);
            CHECK(verdict(checkWaveFile(path)) == large.verdict);
        }
    }
}

struct KindCase {
    const char* name;
    // Makes what stands at the path; false where the system has no such
    // thing (Windows has no FIFO).
    bool (*make)(const std::string& path);
    std::string problem;
};

// Returns true so that the check still runs, on a path where nothing stands.
bool makeNothing(const std::string&)
{
    return true;
}

bool makeFolder(const std::string& path)
{
    // True only when the folder was created, which it is in a fresh temporary folder.
    return std::filesystem::create_directory(path);
}

// What stands at a clip's path instead of a file, each named for what it is
// and refused without a read that could wait for a writer.
TEST_CASE("WaveCheck: a clip's path that holds no file")
{
    const KindCase cases[] = {
        {"missing", makeNothing, "missing"},
        {"a folder", makeFolder, "is a folder, not a file"},
        {"a FIFO", makeFifo, "is a named pipe (FIFO), not a file"},
        {"a socket", makeSocket, "is not a regular file"},
    };
    for (const KindCase& kind : cases) {
        SUBCASE(kind.name)
        {
            const TempFolder temp;
            const std::string path = temp.path() + "/clip.wav";
            // Where the system cannot make the thing, the row passes without a check.
            if (kind.make(path)) {
                CHECK(verdict(checkWaveFile(path)) == kind.problem);
            }
        }
    }
    SUBCASE("in a missing folder")
    {
        const TempFolder temp;
        CHECK(verdict(checkWaveFile(temp.path() + "/none/clip.wav")) == "missing");
    }
    SUBCASE("a device")
    {
        CHECK(verdict(checkWaveFile(nullDevicePath)) == "is a device, not a file");
    }
    SUBCASE("a file this process cannot read")
    {
        const TempFolder temp;
        const std::string path = temp.path() + "/clip.wav";
        // A well-formed clip, so that the refusal can come only from the file being unreadable.
        writeFile(path, riff(fmt() + data(2)));
        // On POSIX the check runs in a child process: its exit status is
        // the verdict.
        CHECK(runWhileUnreadable(path, [&path] {
            // A CHECK in here would record its failure in the child, where the parent's doctest
            // never sees it; hence the plain comparison and the exit status.
            const std::string seen = verdict(checkWaveFile(path));
            if (seen != unreadableFileProblem) {
                std::fprintf(stderr, "unreadable clip: \"%s\"\n", seen.c_str());
                // _Exit need not flush open streams, so the message is pushed out first.
                std::fflush(stderr);
                std::_Exit(1);
            }
        }));
    }
}

// A read that fails is no fault of the file's bytes.
TEST_CASE("WaveCheck: a read that fails")
{
    const std::string bytes = riff(fmt() + data(2));
    const std::size_t headers = bytes.size() - 2;  // all but the one sample, which is never read
    // The headers take 44 of the 46 bytes, so readable runs from 0 to 40 and each round leaves at
    // least the last four header bytes out of reach. From 44 on, all that the check needs could be
    // read.
    for (std::size_t readable = 0; readable < headers; readable += 4) {
        INFO("readable: " << readable);
        // The full size is passed although the reads stop early, so the answer has to be a failed
        // read and not a truncated or foreign file.
        const WaveReport report = checkWave(
            bytes.size(), [&](std::uint64_t offset, unsigned char* into, std::size_t count) {
                // A read succeeds whole or not at all: one byte past the limit refuses it, and
                // nothing is copied.
                if (offset + count > readable) {
                    return false;
                }
                std::copy_n(bytes.data() + offset, count, into);
                return true;
            });
        CHECK(report.problem == "cannot be read");
    }
}

// Leaves the problem empty, which makes the report count as a playable clip; the cases vary only
// the format.
WaveReport usable(const WaveFormat& format)
{
    WaveReport report;
    report.format = format;
    report.frames = 44100;
    return report;
}

// The problem takes the clip out of the comparison, so its untouched format must neither count
// towards the common one nor earn a warning.
WaveReport broken()
{
    WaveReport report;
    report.problem = "missing";
    return report;
}

struct WarningsCase {
    const char* name;
    std::vector<WaveReport> reports;
    std::vector<std::string> warnings;  // "clip index: text", in order
};

TEST_CASE("WaveCheck: warns of a clip in another format than the rest")
{
    // The initializers are channels, bits and sample rate, in that order.
    const WaveReport mono = usable({1, 16, 44100});
    const WaveReport stereo = usable({2, 16, 48000});
    const std::string unlike = ", unlike the other clips (mono, 16-bit, 44100 Hz)";
    // The most frequent format is the common one, even when the first clip differs, as in the
    // 8-bit row. In the tie, mono and stereo have two clips each; mono comes first, so clips 1 and
    // 4 are warned of along with the lone 6-channel clip 2.
    const WarningsCase cases[] = {
        {"alike", {mono, mono, mono}, {}},
        {"none usable", {broken(), broken()}, {}},
        {"stereo 48 kHz among mono",
         {mono, stereo, mono},
         {"1: stereo, 16-bit, 48000 Hz" + unlike}},
        {"8-bit among 16-bit",
         {usable({1, 8, 44100}), mono, mono},
         {"0: mono, 8-bit, 44100 Hz" + unlike}},
        {"broken clips left out", {broken(), stereo, broken()}, {}},
        {"a tie goes to the first",
         {mono, stereo, usable({6, 16, 44100}), mono, stereo},
         {"1: stereo, 16-bit, 48000 Hz" + unlike, "2: 6 channels, 16-bit, 44100 Hz" + unlike,
          "4: stereo, 16-bit, 48000 Hz" + unlike}},
    };
    for (const WarningsCase& set : cases) {
        SUBCASE(set.name)
        {
            std::vector<std::string> warnings;
            for (const ClipWarning& warning : formatWarnings(set.reports)) {
                warnings.push_back(std::to_string(warning.clip) + ": " + warning.text);
            }
            // Comparing whole vectors checks the number and the order of the warnings as well as
            // their text.
            CHECK(warnings == set.warnings);
        }
    }
}

}  // namespace

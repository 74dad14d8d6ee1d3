#include "editor/CodePack.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rs::editor {

namespace {

// What a level's canonical text (keys sorted, no white space) is mostly made of, as one text the
// packer may copy from as if it came before the level. Its most common pieces sit at the end,
// where a copy's distance is shortest. Codes already shared are unpacked against these bytes:
// a change here would make every one of them unreadable, so it is never edited; a better
// dictionary is a new code version.
constexpr std::string_view kDictionary =
    "{\"BearCurrentPosition\":[\"EnemyCurrentPosition\":[\"MovingSpeed\":\"Position1\":[\"Position2\":["
    "\"StartPosition\":[\"carrier\":\"from\":\"to\":\"speed\":\"offset\":\"tag\":\"kills\":\"through\":"
    "\"over\":\"taps\":[{\"at\":\"hook\":\"end\":\"rotation\":\"scale\":[1.0,1.0],\"size\":[\"pointer\":"
    "\"pos\":[\"opener\":true,\"alone\":\"hint\":\""
    "templates/terrain/ledge_rtl_level2\"},{\"name\":\"Ledge\",\"position\":["
    "templates/terrain/ledge_level3\"},{\"name\":\"Roof\",\"position\":[templates/terrain/roof\"},"
    "{\"name\":\"Spring\",\"position\":[templates/spring_small\"},{\"name\":\"Spring\",\"position\":["
    "templates/spring\"},{\"name\":\"Carrier\",\"position\":[templates/carrier\"},{\"name\":\"Board\","
    "\"position\":[templates/board\"},{\"name\":\"End\",\"position\":[templates/endpoint\"},"
    "{\"components\":[{\"BearCurrentPosition\":[\"type\":\"Bear\"}],\"name\":\"Bear\",\"position\":["
    "templates/bear\"},{\"components\":[{\"EnemyCurrentPosition\":[\"type\":\"Gunman\"}],\"name\":"
    "\"Gunman\",\"position\":[templates/gunman\"},{\"name\":\"Ledge\",\"position\":["
    "templates/terrain/ledge_rtl_level1\"},{\"name\":\"Ledge\",\"position\":["
    "templates/terrain/ledge_level2\"},{\"name\":\"Ledge\",\"position\":["
    "templates/terrain/ledge_level1\"},{\"name\":\"Saw\",\"position\":[templates/saw\"},"
    "{\"name\":\"Stick\",\"position\":[\"rotation\":templates/stick\"},{\"name\":\"Circle\","
    "\"position\":[templates/circle\"},{\"name\":\"Spikes\",\"position\":[\"scale\":[1.0,1.0],"
    "\"template\":\"templates/spikes\"},"
    "{\"comment\":\"Level : \",\"include\":[\"templates/level/base\",\"templates/level/ui\"],"
    "\"meta\":{\"about\":\"\",\"arrows\":1,\"chapter\":1,\"idea\":\"\",\"plan\":[{\"after\":[1.0,1.0],"
    "\"aim\":[\"rope\":\"Rope\"}]},\"title\":\"\",\"objects\":[{\"name\":\"BowRig\",\"position\":[-7.0,"
    "-3.0],\"template\":\"templates/level/bow\"},{\"name\":\"Ground\",\"template\":"
    "\"templates/terrain/ground\"},{\"name\":\"Goal\",\"position\":[\"template\":\"templates/goal\"},"
    "{\"id\":\"boy\",\"name\":\"Boy\",\"position\":[\"template\":\"templates/boy\"},"
    "{\"components\":[{\"RopeDistance\":\"boy\":\"@boy\",\"links\":\"type\":\"Rope\"}],\"id\":\"Rope\","
    "\"name\":\"Rope\",\"position\":[\"template\":\"templates/rope\"},{\"components\":[{"
    "\"RopeDistance\":\"boy\":\"@boy\",\"links\":\"type\":\"Rope\"}],\"id\":\"Rope\",\"name\":\"Rope\","
    "\"position\":[\"template\":\"templates/rope\"}],\"solution\":{\"events\":[{\"shot\":[\"t\":{"
    "\"shot\":[\"t\":";

// A token byte holds the count of literal bytes that follow it (high four bits) and the length
// of the copy after them less two (low four bits; 0 for none, which only the last token has). A
// field at 15 goes on in a variable-length number after it. A copy's distance back follows it.
constexpr std::size_t kMinCopy = 3;
constexpr std::uint32_t kFieldMax = 15;
// A number of at most four 7-bit groups: up to 2^28, well past any limit a code is read under.
constexpr int kMaxNumberBytes = 4;

void PutNumber(std::string& out, std::size_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

std::size_t NumberBytes(std::size_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

void PutToken(std::string& out, std::string_view literals, std::size_t copy, std::size_t distance) {
    const std::size_t lit = literals.size();
    const std::size_t m = copy ? copy - 2 : 0;
    out +=
        static_cast<char>((std::min<std::size_t>(lit, kFieldMax) << 4) | std::min<std::size_t>(m, kFieldMax));
    if (lit >= kFieldMax) PutNumber(out, lit - kFieldMax);
    out += literals;
    if (copy) {
        if (m >= kFieldMax) PutNumber(out, m - kFieldMax);
        PutNumber(out, distance);
    }
}

class Reader {
  public:
    Reader(std::string_view bytes, std::string* error) : bytes_(bytes), error_(error) {}
    bool AtEnd() const { return at_ == bytes_.size(); }
    std::size_t Left() const { return bytes_.size() - at_; }
    bool Byte(std::uint8_t& b) {
        if (AtEnd()) return Fail("it is cut short inside a token");
        b = static_cast<std::uint8_t>(bytes_[at_++]);
        return true;
    }
    bool Number(std::size_t& v) {
        v = 0;
        for (int i = 0; i < kMaxNumberBytes; ++i) {
            std::uint8_t b = 0;
            if (!Byte(b)) return false;
            v |= static_cast<std::size_t>(b & 0x7f) << (7 * i);
            if (!(b & 0x80)) return true;
        }
        return Fail("a length or distance in it is too long to be one");
    }
    bool Take(std::size_t n, std::string_view& out) {
        if (n > Left()) return Fail("it is cut short inside its text");
        out = bytes_.substr(at_, n);
        at_ += n;
        return true;
    }
    bool Fail(const std::string& text) {
        if (error_) *error_ = text;
        return false;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    std::string* error_;
};

} // namespace

std::string PackCode(std::string_view text) {
    // The level follows the dictionary in one buffer, so a copy may reach back into either.
    std::string all;
    all.reserve(kDictionary.size() + text.size());
    all += kDictionary;
    all += text;
    const std::size_t start = kDictionary.size();
    constexpr int kHashBits = 14;
    constexpr int kChain = 512;
    std::vector<std::int32_t> head(std::size_t{1} << kHashBits, -1);
    std::vector<std::int32_t> prev(all.size(), -1);
    auto hash = [&](std::size_t i) {
        const std::uint32_t v = static_cast<std::uint8_t>(all[i]) |
                                static_cast<std::uint8_t>(all[i + 1]) << 8 |
                                static_cast<std::uint32_t>(static_cast<std::uint8_t>(all[i + 2])) << 16;
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](std::size_t i) {
        if (i + kMinCopy > all.size()) return;
        const auto h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<std::int32_t>(i);
    };
    // The longest copy worth its bytes at `i`: a far copy spends more on its distance.
    auto best = [&](std::size_t i, std::size_t& distance) {
        std::size_t length = 0;
        if (i + kMinCopy > all.size()) return length;
        int chain = kChain;
        for (std::int32_t c = head[hash(i)]; c >= 0 && chain-- > 0; c = prev[static_cast<std::size_t>(c)]) {
            const auto from = static_cast<std::size_t>(c);
            std::size_t n = 0;
            while (i + n < all.size() && all[from + n] == all[i + n])
                ++n;
            const std::size_t d = i - from;
            if (n >= kMinCopy + NumberBytes(d) - 1 && n > length) {
                length = n;
                distance = d;
            }
        }
        return length;
    };
    for (std::size_t i = 0; i < start; ++i)
        insert(i);

    std::string out;
    std::size_t literalsFrom = start;
    std::size_t i = start;
    while (i < all.size()) {
        std::size_t distance = 0;
        const std::size_t length = best(i, distance);
        if (length) {
            // One step of lazy matching: a longer copy from the next byte is worth a literal.
            std::size_t nextDistance = 0;
            if (i + 1 < all.size()) {
                insert(i);
                if (best(i + 1, nextDistance) > length + 1) {
                    ++i;
                    continue;
                }
            } else {
                insert(i);
            }
            PutToken(out, std::string_view(all).substr(literalsFrom, i - literalsFrom), length, distance);
            for (std::size_t k = i + 1; k < i + length; ++k)
                insert(k);
            i += length;
            literalsFrom = i;
        } else {
            insert(i);
            ++i;
        }
    }
    if (literalsFrom < all.size() || out.empty())
        PutToken(out, std::string_view(all).substr(literalsFrom), 0, 0);
    return out;
}

std::optional<std::string> UnpackCode(std::string_view packed, std::size_t limit, std::string* error) {
    Reader in(packed, error);
    std::string all(kDictionary);
    const std::size_t start = all.size();
    auto room = [&] { return limit - (all.size() - start); };
    if (in.AtEnd()) {
        in.Fail("it holds nothing");
        return std::nullopt;
    }
    while (!in.AtEnd()) {
        std::uint8_t token = 0;
        if (!in.Byte(token)) return std::nullopt;
        std::size_t lit = token >> 4;
        std::size_t m = token & 0x0f;
        std::size_t more = 0;
        if (lit == kFieldMax) {
            if (!in.Number(more)) return std::nullopt;
            lit += more;
        }
        if (lit > room()) {
            in.Fail("it would unpack to more than " + std::to_string(limit) + " bytes");
            return std::nullopt;
        }
        std::string_view literals;
        if (!in.Take(lit, literals)) return std::nullopt;
        all += literals;
        if (m == 0) {
            // Only the last token copies nothing: any other would be bytes no packer writes.
            if (!in.AtEnd()) {
                in.Fail("a token in it copies nothing before its end");
                return std::nullopt;
            }
            break;
        }
        if (m == kFieldMax) {
            if (!in.Number(more)) return std::nullopt;
            m += more;
        }
        const std::size_t copy = m + 2;
        std::size_t distance = 0;
        if (!in.Number(distance)) return std::nullopt;
        if (copy > room()) {
            in.Fail("it would unpack to more than " + std::to_string(limit) + " bytes");
            return std::nullopt;
        }
        if (distance == 0 || distance > all.size()) {
            in.Fail("a copy in it reaches back before its start");
            return std::nullopt;
        }
        // Byte by byte: a copy may overlap what it writes (a run of one byte has distance 1).
        const std::size_t from = all.size() - distance;
        for (std::size_t k = 0; k < copy; ++k)
            all += all[from + k];
    }
    return all.substr(start);
}

} // namespace rs::editor

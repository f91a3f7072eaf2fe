/*
 * Checks the A2S requests and the two reply readers byte by byte, with no socket. `SourceReply`,
 * `GoldSrcReply` and `PlayerPacket` start out as valid packets: a test changes a field, calls
 * `bytes()` and passes the result to `read_reply` or `read_player_reply`. The `kind` of the answer
 * is checked before its other fields, which are compared only for an accepted packet. Flags and
 * player lists come from tables run as parameterized tests, while loops cut valid packets at every
 * length. The tests share nothing but constants and helpers, so their order doesn't matter.
 */
#include "core/query/a2s.h"
#include "support/table.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using duskpine::query::Challenge;
using duskpine::query::info_request;
using duskpine::query::MAX_PLAYER_NAME_CHARACTERS;
using duskpine::query::MAX_PLAYER_SECONDS;
using duskpine::query::MAX_PLAYERS;
using duskpine::query::MAX_REPLY_SIZE;
using duskpine::query::Player;
using duskpine::query::player_request;
using duskpine::query::PlayerReply;
using duskpine::query::read_player_reply;
using duskpine::query::read_reply;
using duskpine::query::Reply;
using duskpine::query::ReplyKind;
using duskpine::query::ServerInfo;

using namespace std::string_literals;

// Changing any one of the four bytes must make a packet invalid. Tests that edit a finished packet
// by offset rely on this length: indexes 0 to 3 are the header and index 4 is the kind byte.
const std::string SINGLE = "\xFF\xFF\xFF\xFF"s;

// Adds the zero that ends a string on the wire. It has to be a char: the literal "\0" is an empty
// C string and would add nothing.
std::string text(const std::string& value) {
    return value + '\0';
}
// The count constructor gives a string of length one even for zero. A value of 255 becomes the
// byte 0xFF.
std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

// A Source-style info reply with the fields a test may want to change.
struct SourceReply {
    std::string map = "de_dust2";
    int players = 12;
    int max_players = 32;
    // Sent as two bytes, low one first: 2400 is 0x0960, so 0x60 and then 0x09. Values must stay
    // within 0 to 65535 to fit.
    int app_id = 10;
    int bots = 0;
    int visibility = 0;
    int vac = 1;
    // Not tied to `app_id`, so a test can send these bytes under another game's id.
    std::string ship_fields; // three bytes for app 2400
    // Carries its own terminator, unlike `map`, so that a test can leave the zero out.
    std::string version = text("1.1.2.7/Stdio");
    std::string extra; // optional data after the version

    // Joins the fields in wire order and checks none of them, which is how the tests get broken
    // packets. Bots come before visibility and VAC here; the GoldSrc layout has them last.
    std::string bytes() const {
        return SINGLE + "I" + byte(48) + text("Servidor de teste") + text(map) + text("cstrike") +
               text("Counter-Strike") + byte(app_id & 0xFF) + byte(app_id >> 8) + byte(players) +
               byte(max_players) + byte(bots) + "dl" + byte(visibility) + byte(vac) + ship_fields +
               version + extra;
    }
};

// The other info layout: its kind is 'm', an address comes before the server's name, there is no
// app id, and a block of mod fields may stand before the tail.
struct GoldSrcReply {
    std::string map = "cs_office";
    int players = 5;
    int max_players = 20;
    // 1 adds the mod block and 0 leaves it out. Any other value is sent without a block, and the
    // reader must refuse it, as the row with 2 shows.
    int mod = 1;
    int visibility = 0;
    std::string tail = byte(1) + byte(0); // VAC, bots

    std::string bytes() const {
        std::string mod_fields;
        // The two four-byte values need their s suffix. As plain literals they would end at their
        // first zero, adding one byte and none instead of four each.
        if (mod == 1)
            mod_fields = text("http://mod.example") + text("http://dl.example") + byte(0) +
                         "\x01\x00\x00\x00"s + "\x00\x10\x00\x00"s + byte(0) + byte(1);
        return SINGLE + "m" + text("127.0.0.1:27015") + text("Servidor antigo") + text(map) +
               text("cstrike") + text("Counter-Strike") + byte(players) + byte(max_players) +
               byte(47) + "dw" + byte(visibility) + byte(mod) + mod_fields + tail;
    }
};

// ASSERT_EQ leaves only this helper, not the test that called it, so a test with several calls
// still runs the later ones after a failure.
void expect_info(const std::string& packet, const std::string& map, int players, int max) {
    const Reply reply = read_reply(packet);
    ASSERT_EQ(reply.kind, ReplyKind::info);
    EXPECT_EQ(reply.info.map, map);
    EXPECT_EQ(reply.info.players, players);
    EXPECT_EQ(reply.info.max_players, max);
}

TEST(InfoRequest, IsTheQueryStringWithItsZeroAndTheChallengeAfterIt) {
    // The s suffix keeps the final \0 in the expected text. The size is 4 header bytes, 'T', 19
    // characters of text and the zero: 25.
    EXPECT_EQ(info_request(), "\xFF\xFF\xFF\xFFTSource Engine Query\0"s);
    EXPECT_EQ(info_request().size(), 25u);
    // The challenge holds a zero, which must be copied like any other byte. It follows the query's
    // own zero, for 29 bytes in all.
    const Challenge challenge{0x12, 0x00, 0xAB, 0xFF};
    EXPECT_EQ(info_request(challenge), "\xFF\xFF\xFF\xFFTSource Engine Query\0\x12\x00\xAB\xFF"s);
}

TEST(InfoReply, ReadsMapAndPlayersFromBothLayouts) {
    expect_info(SourceReply{}.bytes(), "de_dust2", 12, 32);
    expect_info(GoldSrcReply{}.bytes(), "cs_office", 5, 20);
    // With mod 0 the tail comes straight after the mod byte, so a reader that always skipped the
    // block would run off the end.
    GoldSrcReply plain_half_life;
    plain_half_life.mod = 0;
    expect_info(plain_half_life.bytes(), "cs_office", 5, 20);
    // 255 has the top bit set: read through a signed char it would come out as -1.
    SourceReply full;
    full.players = 255;
    full.max_players = 255;
    expect_info(full.bytes(), "de_dust2", 255, 255);
}

// The Ship (app 2400) has three bytes between VAC and the version. Read as any other game, the
// zero among them would pass for the version's end, and a reply whose version has lost its own
// terminator would still read.
TEST(InfoReply, ReadsTheShipsThreeBytesBeforeItsVersion) {
    SourceReply ship;
    ship.app_id = 2400;
    ship.ship_fields = byte(0) + byte(3) + byte(5);
    expect_info(ship.bytes(), "de_dust2", 12, 32);

    SourceReply cut_version = ship;
    cut_version.version = "1.1.2.7/Stdio"; // no terminator
    EXPECT_EQ(read_reply(cut_version.bytes()).kind, ReplyKind::invalid);

    // Another game with the same bytes has no such fields: the zero ends its version.
    SourceReply other = cut_version;
    // Under id 10 the first of the three bytes is an empty version. The 3, the 5 and the
    // unterminated text are then trailing bytes, which the reader ignores.
    other.app_id = 10;
    expect_info(other.bytes(), "de_dust2", 12, 32);
}

// A packet and the flags it must give. `bots` is both sent and expected, while `password` and
// `vac` are stated apart from the bytes sent, so a row can send 2 and expect true.
struct FlagCase {
    const char* name;
    std::string packet;
    int bots;
    bool password;
    bool vac;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(FlagCase)

FlagCase source_flags(const char* name, int bots, int visibility, int vac, bool password,
                      bool secured) {
    SourceReply reply;
    reply.bots = bots;
    reply.visibility = visibility;
    reply.vac = vac;
    return {name, reply.bytes(), bots, password, secured};
}

// Rebuilds the whole tail because VAC stands before bots here. With the two swapped, the row with
// 4 bots and no VAC would read as VAC set and no bots.
FlagCase goldsrc_flags(const char* name, int mod, int bots, int visibility, int vac, bool password,
                       bool secured) {
    GoldSrcReply reply;
    reply.mod = mod;
    reply.visibility = visibility;
    reply.tail = byte(vac) + byte(bots);
    return {name, reply.bytes(), bots, password, secured};
}

class InfoFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(InfoFlags, ComeFromTheirOwnBytes) {
    const Reply reply = read_reply(GetParam().packet);
    ASSERT_EQ(reply.kind, ReplyKind::info);
    EXPECT_EQ(reply.info.bots, GetParam().bots);
    EXPECT_EQ(reply.info.password, GetParam().password);
    EXPECT_EQ(reply.info.vac, GetParam().vac);
}

// Rows that set a single flag catch a reader that takes a neighbour's byte. Any value but zero
// counts as set, hence the 2 and the 9, and 255 bots must not turn negative. The mod 0 row checks
// that the tail is still found when the block is absent.
INSTANTIATE_TEST_SUITE_P(
    Table, InfoFlags,
    ::testing::Values(source_flags("SourcePlain", 0, 0, 0, false, false),
                      source_flags("SourcePassword", 0, 1, 0, true, false),
                      source_flags("SourceVac", 0, 0, 1, false, true),
                      source_flags("SourceBots", 7, 0, 1, false, true),
                      source_flags("SourceEverything", 255, 1, 1, true, true),
                      source_flags("SourceOddValuesCountAsSet", 0, 2, 9, true, true),
                      goldsrc_flags("GoldSrcPlain", 1, 0, 0, 0, false, false),
                      goldsrc_flags("GoldSrcPassword", 1, 0, 1, 0, true, false),
                      goldsrc_flags("GoldSrcVac", 1, 0, 0, 1, false, true),
                      goldsrc_flags("GoldSrcBots", 1, 4, 0, 0, false, false),
                      goldsrc_flags("GoldSrcWithoutModEverything", 0, 3, 1, 1, true, true)),
    duskpine::testing::RowName());

TEST(InfoReply, KeepsWellFormedUnicodeMapNames) {
    SourceReply reply;
    // The last three bytes are one character, U+2713. The map must come back with the same bytes,
    // not replaced or shortened.
    reply.map = "de_açaí_\xE2\x9C\x93";
    expect_info(reply.bytes(), reply.map, 12, 32);
    // 64 one-byte letters are still accepted; RejectsGarbledReplies has the 65 that are not.
    reply.map = std::string(64, 'm');
    expect_info(reply.bytes(), reply.map, 12, 32);
}

TEST(InfoReply, IgnoresBytesAfterTheLastField) {
    SourceReply source;
    source.extra = byte(0x91) + "\x87\x69"s + "\x01\x02\x03\x04\x05\x06\x07\x08"s + text("kw");
    expect_info(source.bytes(), "de_dust2", 12, 32);
    GoldSrcReply goldsrc;
    goldsrc.tail += "anything";
    expect_info(goldsrc.bytes(), "cs_office", 5, 20);

    // Padding up to the largest single packet still reads; one byte more does not.
    SourceReply largest;
    // The filler is measured against a fresh reply, so the total stays at the limit even if the
    // default fields change.
    largest.extra = std::string(MAX_REPLY_SIZE - SourceReply{}.bytes().size(), 'x');
    ASSERT_EQ(largest.bytes().size(), MAX_REPLY_SIZE);
    expect_info(largest.bytes(), "de_dust2", 12, 32);
    largest.extra += 'x';
    EXPECT_EQ(read_reply(largest.bytes()).kind, ReplyKind::invalid);
}

// Every packet cut short of its last field is no reply at all, whichever byte it ends at.
TEST(InfoReply, RejectsEveryTruncation) {
    GoldSrcReply plain_half_life;
    plain_half_life.mod = 0;
    SourceReply ship;
    ship.app_id = 2400;
    ship.ship_fields = byte(0) + byte(3) + byte(5);
    // None of these packets has bytes after its last field. With such extras, a cut inside them
    // would still read as info and the loop below would fail.
    const std::pair<const char*, std::string> packets[] = {
        {"source", SourceReply{}.bytes()},
        {"the ship", ship.bytes()},
        {"goldsrc with mod", GoldSrcReply{}.bytes()},
        {"goldsrc without mod", plain_half_life.bytes()},
    };
    for (const auto& [name, packet] : packets) {
        // The whole packet must read first: one that was refused anyway would pass every cut
        // without testing anything.
        ASSERT_EQ(read_reply(packet).kind, ReplyKind::info) << name;
        for (std::size_t length = 0; length < packet.size(); ++length) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length) + " bytes");
            EXPECT_EQ(read_reply(packet.substr(0, length)).kind, ReplyKind::invalid);
        }
    }
}

TEST(InfoReply, RejectsGarbledReplies) {
    SourceReply unterminated_version;
    unterminated_version.version = "1.1.2.7";
    // With no zero anywhere, the search for the end of the server's name has to stop at the end of
    // the packet.
    const std::string all_text = SINGLE + "I" + byte(48) + std::string(200, 'a');
    SourceReply empty_map;
    empty_map.map = "";
    SourceReply control_map;
    control_map.map = "de_\x1b[31mdust";
    SourceReply delete_map;
    delete_map.map = "de_\x7f";
    // These two bytes are well-formed UTF-8 for the control character U+0085, so neither a UTF-8
    // check nor a test for bytes below 0x20 is enough to refuse them.
    SourceReply c1_map;
    c1_map.map = "de_\xC2\x85";
    // This is '/' (0x2F) spread over two bytes, a longer form than needed, which UTF-8 forbids.
    SourceReply overlong_map;
    overlong_map.map = "de_\xC0\xAF";
    // Decodes to U+D800, one half of a UTF-16 pair and no character by itself.
    SourceReply surrogate_map;
    surrogate_map.map = "de_\xED\xA0\x80";
    // Two bytes of a three-byte sequence: the map's terminator stands where the third should be.
    SourceReply cut_sequence_map;
    cut_sequence_map.map = "de_\xE2\x9C";
    // Decodes to U+110000, one past the last code point, U+10FFFF.
    SourceReply beyond_unicode_map;
    beyond_unicode_map.map = "de_\xF4\x90\x80\x80";
    SourceReply long_map;
    long_map.map = std::string(65, 'm');
    GoldSrcReply unknown_mod;
    unknown_mod.mod = 2;
    std::string split = SourceReply{}.bytes();
    split[0] = '\xFE';
    std::string other_header = SourceReply{}.bytes();
    other_header[3] = '\x00';
    // Only the kind byte changes, here and in the next packet. All the rest is still a good Source
    // reply, so the kind alone must cause the refusal.
    std::string old_info = SourceReply{}.bytes();
    old_info[4] = 'C';
    std::string player_list = SourceReply{}.bytes();
    player_list[4] = 'D';

    // The row of random bytes has a full header and an 'I' from its third byte on: a header counts
    // only at the very start.
    const std::pair<const char*, std::string> rows[] = {
        {"empty", ""},
        {"header only", SINGLE},
        {"version without terminator", unterminated_version.bytes()},
        {"no terminator at all", all_text},
        {"empty map", empty_map.bytes()},
        {"escape sequence in map", control_map.bytes()},
        {"delete in map", delete_map.bytes()},
        {"C1 control in map", c1_map.bytes()},
        {"overlong UTF-8 in map", overlong_map.bytes()},
        {"surrogate in map", surrogate_map.bytes()},
        {"cut UTF-8 sequence in map", cut_sequence_map.bytes()},
        {"code point beyond Unicode in map", beyond_unicode_map.bytes()},
        {"map of 65 bytes", long_map.bytes()},
        {"unknown mod kind", unknown_mod.bytes()},
        {"split packet", split},
        {"other header", other_header},
        {"older info kind", old_info},
        {"player list", player_list},
        {"random bytes", "\x13\x37\xFF\xFF\xFF\xFFI"s + std::string(40, '\0')},
    };
    for (const auto& [name, packet] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_reply(packet).kind, ReplyKind::invalid);
    }
}

TEST(ChallengeReply, CarriesExactlyFourBytes) {
    // The second byte is zero, so the challenge has to be copied by length and not as a string.
    const Reply reply = read_reply(SINGLE + "A\x01\x00\xFE\x7F"s);
    ASSERT_EQ(reply.kind, ReplyKind::challenge);
    EXPECT_EQ(reply.challenge, (Challenge{0x01, 0x00, 0xFE, 0x7F}));

    // Unlike an info reply, a challenge may have nothing after its last field. The split header is
    // written as two literals because 'A' is also a hex digit and would be taken into the \xFE
    // escape.
    const std::pair<const char*, std::string> rows[] = {
        {"no bytes", SINGLE + "A"},
        {"three bytes", SINGLE + "A\x01\x02\x03"},
        {"a trailing byte", SINGLE + "A\x01\x02\x03\x04\x05"},
        {"split header", "\xFF\xFF\xFF\xFE" + "A\x01\x02\x03\x04"s},
    };
    for (const auto& [name, packet] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_reply(packet).kind, ReplyKind::invalid);
    }
}

// --- A2S_PLAYER --------------------------------------------------------------------------------

TEST(PlayerRequest, AsksForAChallengeThenCarriesIt) {
    // Before a challenge is known, four 0xFF bytes fill its place, so both forms have nine bytes.
    // The info request differs: it simply leaves the challenge out.
    EXPECT_EQ(player_request(), "\xFF\xFF\xFF\xFF\x55\xFF\xFF\xFF\xFF"s);
    EXPECT_EQ(player_request(Challenge{0x12, 0x00, 0xAB, 0xFF}),
              "\xFF\xFF\xFF\xFF\x55\x12\x00\xAB\xFF"s);
}

// Shifting puts the low byte first whatever the machine's own order: 800 is 0x0320 and gives 20 03
// 00 00.
std::string little_long(std::uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((value >> shift) & 0xFF);
    return bytes;
}

// Copies the bits instead of converting the value, so NaN and infinity can be sent too. 61 has the
// bits 0x42740000 and goes out as 00 00 74 42.
std::string float_bytes(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return little_long(bits);
}

// A player before the reader has touched it: the name may be broken UTF-8, and the seconds may be
// fractional, negative or NaN. A zero inside the name would end it early in the packet.
struct SentPlayer {
    std::string name;
    std::int32_t score = 0;
    float seconds = 0;
};

// A player reply as a server sends it; `count` is what it announces (the players' number unless
// set).
struct PlayerPacket {
    std::vector<SentPlayer> players;
    // Any negative value means "use the real number", which leaves 0 free as a number to announce.
    int count = -1;
    std::string extra;

    // The first byte of each entry just counts up, and no test compares it. The score passes
    // through an unsigned type for the shifts, so -3 goes out as FD FF FF FF.
    std::string bytes() const {
        std::string packet =
            SINGLE + "D" + byte(count < 0 ? static_cast<int>(players.size()) : count);
        int index = 0;
        for (const SentPlayer& player : players)
            packet += byte(index++) + text(player.name) +
                      little_long(static_cast<std::uint32_t>(player.score)) +
                      float_bytes(player.seconds);
        return packet + extra;
    }
};

PlayerPacket packet_of(std::vector<SentPlayer> players) {
    PlayerPacket packet;
    packet.players = std::move(players);
    return packet;
}

// A packet and the list it must give. When `valid` is false, `players` stays empty and is not
// compared.
struct PlayerCase {
    const char* name;
    std::string packet;
    bool valid;
    std::vector<Player> players;
};

DUSKPINE_ROW_PRINTS_ITS_NAME(PlayerCase)

PlayerCase players_row(const char* name, const std::vector<SentPlayer>& sent,
                       std::vector<Player> read) {
    return {name, packet_of(sent).bytes(), true, std::move(read)};
}

PlayerCase invalid_row(const char* name, std::string packet) {
    return {name, std::move(packet), false, {}};
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

std::vector<PlayerCase> player_rows() {
    const float not_a_number = std::numeric_limits<float>::quiet_NaN();
    const float endless = std::numeric_limits<float>::infinity();
    PlayerPacket announces_more = packet_of({{"Ana", 1, 10}});
    // One entry is sent but two are announced, so the reader runs out of bytes and must refuse the
    // packet rather than return Ana alone.
    announces_more.count = 2;
    // Here the announced number decides: Ana is read, and Bia's entry is left as ignored trailing
    // bytes.
    PlayerPacket announces_fewer = packet_of({{"Ana", 1, 10}, {"Bia", 2, 20}});
    announces_fewer.count = 1;
    PlayerPacket ship = packet_of({{"Ana", 3, 61}});
    ship.extra = little_long(4) + little_long(800); // deaths and money
    PlayerPacket largest = packet_of({{"Ana", 3, 61}});
    largest.extra = std::string(MAX_REPLY_SIZE - packet_of({{"Ana", 3, 61}}).bytes().size(), 'x');
    PlayerPacket too_large = largest;
    too_large.extra += 'x';
    PlayerPacket most = packet_of({});
    std::vector<Player> most_read;
    most.players.reserve(100);
    most_read.reserve(100);
    // An entry takes 10 bytes plus its name. Ten names of two characters and ninety of three make
    // 120 + 1170 bytes, and with the 6 before the list the packet has 1296, under the limit.
    for (int i = 0; i < 100; ++i) {
        most.players.push_back({"p" + std::to_string(i), i, 1});
        most_read.push_back({"p" + std::to_string(i), i, 1});
    }
    PlayerPacket most_announced = most;
    most_announced.count = 255; // more than 100 can't fit one packet's 1,400 bytes
    std::string split = packet_of({{"Ana", 1, 1}}).bytes();
    split[3] = '\xFE';

    // Seconds lose their fraction, so 754.5 gives 754 and 0.9 gives 0. Names are cut by
    // characters, not bytes: 100 two-byte letters keep 64, which is 128 bytes. Each control
    // character becomes one space, the two-byte U+0085 included. Broken UTF-8 gives one U+FFFD per
    // bad byte, so a cut emoji of three bytes gives three. NaN, negative and infinite times become
    // 0, while a huge finite one is held at `MAX_PLAYER_SECONDS`.
    return {
        players_row("NoPlayers", {}, {}),
        players_row("InTheServersOrder", {{"Zé", 5, 754.5F}, {"Ana", 12, 61}, {"Bia", -3, 0.9F}},
                    {{"Zé", 5, 754}, {"Ana", 12, 61}, {"Bia", -3, 0}}),
        players_row("ScoreExtremes", {{"a", INT32_MIN, 1}, {"b", INT32_MAX, 1}},
                    {{"a", INT32_MIN, 1}, {"b", INT32_MAX, 1}}),
        players_row("NameOf64Kept", {{std::string(64, 'n'), 0, 1}}, {{std::string(64, 'n'), 0, 1}}),
        players_row("NameOf65Cut", {{std::string(65, 'n'), 0, 1}}, {{std::string(64, 'n'), 0, 1}}),
        players_row("CutCountsCharacters", {{repeated("\xC3\xA7", 100), 0, 1}},
                    {{repeated("\xC3\xA7", 64), 0, 1}}),
        players_row("ControlCharactersAsSpaces", {{"a\tb\x1b[31mc\x7f\xC2\x85", 0, 1}},
                    {{"a b [31mc  ", 0, 1}}),
        players_row("NotUtf8AsReplacement",
                    {{"\xE9t\xE9", 0, 1}, {"\xF0\x9F\x8E", 0, 1}, {"\xC0\xAF", 0, 1}},
                    {{"\xEF\xBF\xBDt\xEF\xBF\xBD", 0, 1},
                     {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 0, 1},
                     {"\xEF\xBF\xBD\xEF\xBF\xBD", 0, 1}}),
        players_row("EmojiKept", {{"\xF0\x9F\x8E\xAE", 0, 1}}, {{"\xF0\x9F\x8E\xAE", 0, 1}}),
        players_row("EmptyNameOfAConnectingPlayer", {{"", 0, 0}}, {{"", 0, 0}}),
        players_row(
            "TimesThatAreNoTime",
            {{"nan", 0, not_a_number}, {"neg", 0, -5}, {"inf", 0, endless}, {"huge", 0, 1e30F}},
            {{"nan", 0, 0}, {"neg", 0, 0}, {"inf", 0, 0}, {"huge", 0, MAX_PLAYER_SECONDS}}),
        {"AnnouncesFewerThanSent", announces_fewer.bytes(), true, {{"Ana", 1, 10}}},
        {"TheShipsFieldsAfterTheList", ship.bytes(), true, {{"Ana", 3, 61}}},
        {"ExactlyTheLargestPacket", largest.bytes(), true, {{"Ana", 3, 61}}},
        {"AHundredPlayers", most.bytes(), true, most_read},
        invalid_row("AnnouncesMoreThanSent", announces_more.bytes()),
        invalid_row("AnnouncesMoreThanFit", most_announced.bytes()),
        invalid_row("OverTheLargestPacket", too_large.bytes()),
        invalid_row("SplitPacket", split),
        invalid_row("HeaderOnly", SINGLE + "D"),
        invalid_row("Empty", ""),
        invalid_row("InfoReply", SourceReply{}.bytes()),
        invalid_row("OtherKind", SINGLE + "E" + byte(0)),
        invalid_row("ChallengeOfThreeBytes", SINGLE + "A\x01\x02\x03"),
        invalid_row("ChallengeWithATrailingByte", SINGLE + "A\x01\x02\x03\x04\x05"),
    };
}

class PlayerReplyTable : public ::testing::TestWithParam<PlayerCase> {};

TEST_P(PlayerReplyTable, ReadsOnlyWhatThePacketHolds) {
    const PlayerReply reply = read_player_reply(GetParam().packet);
    if (!GetParam().valid) {
        EXPECT_EQ(reply.kind, ReplyKind::invalid);
        return;
    }
    ASSERT_EQ(reply.kind, ReplyKind::players);
    // The loop uses one index for both lists, so their sizes must agree before it starts.
    ASSERT_EQ(reply.players.size(), GetParam().players.size());
    for (std::size_t i = 0; i < reply.players.size(); ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        EXPECT_EQ(reply.players[i].name, GetParam().players[i].name);
        EXPECT_EQ(reply.players[i].score, GetParam().players[i].score);
        EXPECT_EQ(reply.players[i].seconds, GetParam().players[i].seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PlayerReplyTable, ::testing::ValuesIn(player_rows()),
                         duskpine::testing::RowName());

TEST(PlayerReply, ChallengeCarriesItsFourBytes) {
    const PlayerReply reply = read_player_reply(SINGLE + "A\x01\x00\xFE\x7F"s);
    ASSERT_EQ(reply.kind, ReplyKind::challenge);
    EXPECT_EQ(reply.challenge, (Challenge{0x01, 0x00, 0xFE, 0x7F}));
}

TEST(PlayerReply, RejectsEveryTruncation) {
    // The packet has 6 + 13 + 13 = 32 bytes. Cut to 19 it ends neatly after Ana, yet it still
    // announces two players and must be refused.
    const std::string packet = packet_of({{"Ana", 12, 61}, {"Zé", -1, 3}}).bytes();
    ASSERT_EQ(read_player_reply(packet).kind, ReplyKind::players);
    for (std::size_t length = 0; length < packet.size(); ++length) {
        SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
        EXPECT_EQ(read_player_reply(packet.substr(0, length)).kind, ReplyKind::invalid);
    }
}

// Each reader takes only its own kind of answer, so an info query can't be settled by a list of
// players, nor the other way round.
TEST(PlayerReply, AndInfoReplyAreNotMistakenForEachOther) {
    EXPECT_EQ(read_reply(packet_of({{"Ana", 1, 1}}).bytes()).kind, ReplyKind::invalid);
    EXPECT_EQ(read_player_reply(SourceReply{}.bytes()).kind, ReplyKind::invalid);
    EXPECT_EQ(read_player_reply(GoldSrcReply{}.bytes()).kind, ReplyKind::invalid);
    // The number of players is announced in a single byte, so a limit above 255 could never be
    // reached.
    EXPECT_LE(MAX_PLAYERS, 255u);
    // The table's name rows spell out 64 and 65, so they hold only while the limit is this.
    EXPECT_EQ(MAX_PLAYER_NAME_CHARACTERS, 64u);
}

} // namespace

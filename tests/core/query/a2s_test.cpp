#include "core/query/a2s.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using duskpine::query::Challenge;
using duskpine::query::info_request;
using duskpine::query::MAX_REPLY_SIZE;
using duskpine::query::read_reply;
using duskpine::query::Reply;
using duskpine::query::ReplyKind;

using namespace std::string_literals;

const std::string SINGLE = "\xFF\xFF\xFF\xFF"s;

std::string text(const std::string& value) {
    return value + '\0';
}
std::string byte(int value) {
    return std::string(1, static_cast<char>(value));
}

// A Source-style info reply with the fields a test may want to change.
struct SourceReply {
    std::string map = "de_dust2";
    int players = 12;
    int max_players = 32;
    int app_id = 10;
    std::string ship_fields; // three bytes for app 2400
    std::string version = text("1.1.2.7/Stdio");
    std::string extra; // optional data after the version

    std::string bytes() const {
        return SINGLE + "I" + byte(48) + text("Servidor de teste") + text(map) + text("cstrike") +
               text("Counter-Strike") + byte(app_id & 0xFF) + byte(app_id >> 8) + byte(players) +
               byte(max_players) + byte(0) + "dl" + byte(0) + byte(1) + ship_fields + version +
               extra;
    }
};

struct GoldSrcReply {
    std::string map = "cs_office";
    int players = 5;
    int max_players = 20;
    int mod = 1;
    std::string tail = byte(1) + byte(0); // VAC, bots

    std::string bytes() const {
        std::string mod_fields;
        if (mod == 1)
            mod_fields = text("http://mod.example") + text("http://dl.example") + byte(0) +
                         "\x01\x00\x00\x00"s + "\x00\x10\x00\x00"s + byte(0) + byte(1);
        return SINGLE + "m" + text("127.0.0.1:27015") + text("Servidor antigo") + text(map) +
               text("cstrike") + text("Counter-Strike") + byte(players) + byte(max_players) +
               byte(47) + "dw" + byte(0) + byte(mod) + mod_fields + tail;
    }
};

void expect_info(const std::string& packet, const std::string& map, int players, int max) {
    const Reply reply = read_reply(packet);
    ASSERT_EQ(reply.kind, ReplyKind::info);
    EXPECT_EQ(reply.info.map, map);
    EXPECT_EQ(reply.info.players, players);
    EXPECT_EQ(reply.info.max_players, max);
}

TEST(InfoRequest, IsTheQueryStringWithItsZeroAndTheChallengeAfterIt) {
    EXPECT_EQ(info_request(), "\xFF\xFF\xFF\xFFTSource Engine Query\0"s);
    EXPECT_EQ(info_request().size(), 25u);
    const Challenge challenge{0x12, 0x00, 0xAB, 0xFF};
    EXPECT_EQ(info_request(challenge), "\xFF\xFF\xFF\xFFTSource Engine Query\0\x12\x00\xAB\xFF"s);
}

TEST(InfoReply, ReadsMapAndPlayersFromBothLayouts) {
    expect_info(SourceReply{}.bytes(), "de_dust2", 12, 32);
    expect_info(GoldSrcReply{}.bytes(), "cs_office", 5, 20);
    GoldSrcReply plain_half_life;
    plain_half_life.mod = 0;
    expect_info(plain_half_life.bytes(), "cs_office", 5, 20);
    SourceReply full;
    full.players = 255;
    full.max_players = 255;
    expect_info(full.bytes(), "de_dust2", 255, 255);
    SourceReply ship;
    ship.app_id = 2400;
    ship.ship_fields = byte(0) + byte(3) + byte(5);
    expect_info(ship.bytes(), "de_dust2", 12, 32);
}

TEST(InfoReply, KeepsWellFormedUnicodeMapNames) {
    SourceReply reply;
    reply.map = "de_açaí_\xE2\x9C\x93";
    expect_info(reply.bytes(), reply.map, 12, 32);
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
    const std::pair<const char*, std::string> packets[] = {
        {"source", SourceReply{}.bytes()},
        {"the ship", ship.bytes()},
        {"goldsrc with mod", GoldSrcReply{}.bytes()},
        {"goldsrc without mod", plain_half_life.bytes()},
    };
    for (const auto& [name, packet] : packets) {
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
    const std::string all_text = SINGLE + "I" + byte(48) + std::string(200, 'a');
    SourceReply empty_map;
    empty_map.map = "";
    SourceReply control_map;
    control_map.map = "de_\x1b[31mdust";
    SourceReply delete_map;
    delete_map.map = "de_\x7f";
    SourceReply c1_map;
    c1_map.map = "de_\xC2\x85";
    SourceReply overlong_map;
    overlong_map.map = "de_\xC0\xAF";
    SourceReply surrogate_map;
    surrogate_map.map = "de_\xED\xA0\x80";
    SourceReply cut_sequence_map;
    cut_sequence_map.map = "de_\xE2\x9C";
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
    std::string old_info = SourceReply{}.bytes();
    old_info[4] = 'C';
    std::string player_list = SourceReply{}.bytes();
    player_list[4] = 'D';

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
    const Reply reply = read_reply(SINGLE + "A\x01\x00\xFE\x7F"s);
    ASSERT_EQ(reply.kind, ReplyKind::challenge);
    EXPECT_EQ(reply.challenge, (Challenge{0x01, 0x00, 0xFE, 0x7F}));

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

} // namespace

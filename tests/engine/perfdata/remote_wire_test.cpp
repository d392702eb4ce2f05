// What the remote counter source makes of addresses and of the endpoint's answers, good and bad.
#include <gtest/gtest.h>

#include "engine/perfdata/remote/host_address.h"
#include "engine/perfdata/remote/http_client.h"
#include "engine/perfdata/remote/wire.h"

namespace vantrel::perf {
namespace {

// The host and port are compared only where ok is true; rows to be refused leave them blank.
struct AddressRow {
    const char* name;
    std::string text;
    bool ok;
    std::string host;
    std::uint16_t port;
};

class HostAddressTable : public ::testing::TestWithParam<AddressRow> {};

TEST_P(HostAddressTable, Parses) {
    HostAddress address;
    ASSERT_EQ(ParseHostAddress(GetParam().text, &address), GetParam().ok);
    // A refused address has no host or port to compare.
    if (!GetParam().ok) return;
    EXPECT_EQ(address.host, GetParam().host);
    EXPECT_EQ(address.port, GetParam().port);
}

// An address with several colons and no brackets is all host, as fe80::1 shows, so an IPv6 address
// needs brackets to carry a port. The port has to fit 16 bits: 65536 is the first number too
// large. A colon followed by nothing is refused and does not fall back to the default port.
INSTANTIATE_TEST_SUITE_P(
    Addresses, HostAddressTable,
    ::testing::Values(AddressRow{"NameAlone", "server", true, "server", kDefaultEndpointPort},
                      AddressRow{"NameAndPort", "server:8123", true, "server", 8123},
                      AddressRow{"Ipv4AndPort", "127.0.0.2:9000", true, "127.0.0.2", 9000},
                      AddressRow{"BareIpv6", "fe80::1", true, "fe80::1", kDefaultEndpointPort},
                      AddressRow{"Ipv6InBrackets", "[::1]", true, "::1", kDefaultEndpointPort},
                      AddressRow{"Ipv6AndPort", "[::1]:9001", true, "::1", 9001},
                      AddressRow{"PortTooLarge", "server:65536", false, "", 0},
                      AddressRow{"PortNotNumber", "server:http", false, "", 0},
                      AddressRow{"EmptyPort", "server:", false, "", 0},
                      AddressRow{"NoHost", ":9000", false, "", 0},
                      AddressRow{"UnclosedBracket", "[::1:9000", false, "", 0},
                      AddressRow{"JunkAfterBracket", "[::1]x", false, "", 0},
                      AddressRow{"Empty", "", false, "", 0}),
    [](const ::testing::TestParamInfo<AddressRow>& row) { return std::string(row.param.name); });

// The bytes received so far and what the parser must say about them. atEnd tells it that no more
// will come, which turns some unfinished answers into bad ones.
struct ResponseRow {
    const char* name;
    std::string bytes;
    bool atEnd;
    ParseState state;
    std::string body;
};

class ResponseTable : public ::testing::TestWithParam<ResponseRow> {};

TEST_P(ResponseTable, Parses) {
    HttpResponse response;
    // The limit of 64 is small so that short rows can exceed it: a head of 100 bytes that does not
    // end, a declared length of 100000000 and a chunk size of fffffff. The last two must be
    // refused on the announced size alone, before such a body has arrived.
    ASSERT_EQ(ParseHttpResponse(GetParam().bytes, GetParam().atEnd, 64, &response), GetParam().state);
    // In the other states there is no finished body to compare.
    if (GetParam().state == ParseState::kComplete) {
        EXPECT_EQ(response.body, GetParam().body);
    }
}

// The same five-byte answer with two bytes present is incomplete while the connection is open and
// bad once it has ended. Without a length the body runs to the end, as in UntilClose. In Chunked
// the sizes 2 and 1 give "hi" and "!", the ";x" after a size is ignored, and the size 0 ends the
// body, so "hi!" results.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTable,
    ::testing::Values(
        ResponseRow{"WithLength", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi", false, ParseState::kComplete, "hi"},
        ResponseRow{"BodyStillComing", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhi", false,
                    ParseState::kIncomplete, ""},
        ResponseRow{"ClosedBeforeBody", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhi", true, ParseState::kBad, ""},
        ResponseRow{"UntilClose", "HTTP/1.0 200 OK\r\n\r\nall", true, ParseState::kComplete, "all"},
        ResponseRow{"HeadStillComing", "HTTP/1.1 200 OK\r\nContent-", false, ParseState::kIncomplete, ""},
        ResponseRow{"NotHttp", "SSH-2.0-OpenSSH\r\n\r\n", false, ParseState::kBad, ""},
        ResponseRow{"StatusNotNumber", "HTTP/1.1 2x0 OK\r\n\r\n", true, ParseState::kBad, ""},
        ResponseRow{"LengthNotNumber", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, ParseState::kBad, ""},
        ResponseRow{"TwoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", false,
                    ParseState::kBad, ""},
        ResponseRow{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n1;x\r\n!\r\n0\r\n\r\n",
                    false, ParseState::kComplete, "hi!"},
        ResponseRow{"ChunkStillComing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhi", false,
                    ParseState::kIncomplete, ""},
        ResponseRow{"ChunkSizeNotHex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhi", false,
                    ParseState::kBad, ""},
        ResponseRow{"ChunkOverLimit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffff\r\n", false,
                    ParseState::kTooLarge, ""},
        ResponseRow{"OtherEncoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, ParseState::kBad, ""},
        ResponseRow{"LengthOverLimit", "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n", false,
                    ParseState::kTooLarge, ""},
        ResponseRow{"EndlessHead", std::string(100, 'x'), false, ParseState::kTooLarge, ""}),
    [](const ::testing::TestParamInfo<ResponseRow>& row) { return std::string(row.param.name); });

// A failed value between two good ones must keep its place, because a value is matched to its
// counter by position alone. For the failed one only the status is compared.
TEST(WireTest, ValuesRoundTripInOrder) {
    const std::vector<wire::Value> sent = {{kOk, 12.5}, {kNoInstance, 0}, {kOk, 0}};
    std::vector<wire::Value> got;
    ASSERT_TRUE(wire::DecodeValues(wire::EncodeValues(1.0, sent), 3, &got));
    // Stops before the indexing below if an entry is lacking.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].status, kOk);
    EXPECT_DOUBLE_EQ(got[0].value, 12.5);
    EXPECT_EQ(got[1].status, kNoInstance);
    EXPECT_EQ(got[2].status, kOk);
}

struct BadValuesRow {
    const char* name;
    std::string body;
};

class BadValuesTable : public ::testing::TestWithParam<BadValuesRow> {};

TEST_P(BadValuesTable, AreRefusedAndLeaveTheOutputAlone) {
    // Starts with a known entry, so a decoder that clears or fills the output before it finds the
    // error is caught, not just one that accepts the body.
    std::vector<wire::Value> got = {{kOk, 7}};
    // One value is asked for, which makes the two well-formed ones of WrongCount an error.
    EXPECT_FALSE(wire::DecodeValues(GetParam().body, 1, &got));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 7);
}

// A status of 0 needs a value, and that value must be a number, not text. 4294967296 is 2 to the
// power of 32: cut down to 32 bits it would become 0, so the range has to be checked before
// narrowing. The 10000 nested brackets would drive a parser that recurses without a limit 10000
// calls deep.
INSTANTIATE_TEST_SUITE_P(
    Answers, BadValuesTable,
    ::testing::Values(BadValuesRow{"NotJson", "<html>"}, BadValuesRow{"Empty", ""},
                      BadValuesRow{"WrongCount", R"({"values":[{"status":0,"value":1},{"status":0,"value":2}]})"},
                      BadValuesRow{"ValueMissing", R"({"values":[{"status":0}]})"},
                      BadValuesRow{"ValueIsText", R"({"values":[{"status":0,"value":"1"}]})"},
                      BadValuesRow{"StatusNegative", R"({"values":[{"status":-1}]})"},
                      BadValuesRow{"StatusTooLarge", R"({"values":[{"status":4294967296}]})"},
                      BadValuesRow{"ValuesNotArray", R"({"values":{"status":0}})"},
                      BadValuesRow{"DeeplyNested", std::string(10000, '[') + std::string(10000, ']')}),
    [](const ::testing::TestParamInfo<BadValuesRow>& row) { return std::string(row.param.name); });

// Objects and instances go through the encoder and back. The two instances differ in their
// loopback flag, and the first one's must survive.
TEST(WireTest, ListingsRoundTrip) {
    std::vector<ObjectInfo> objects;
    ASSERT_TRUE(wire::DecodeObjects(wire::EncodeObjects({{"Process", "Programs", true, true}}), &objects));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].name, "Process");
    EXPECT_TRUE(objects[0].costly);
    std::vector<InstanceInfo> instances;
    ASSERT_TRUE(wire::DecodeInstances(wire::EncodeInstances({{"lo", true}, {"eth0", false}}), &instances));
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_TRUE(instances[0].loopback);
    EXPECT_EQ(wire::DecodeStatus(wire::EncodeStatus(kNoObject)), kNoObject);
    // An answer that cannot be read as a status must count as a machine that could not be reached,
    // never as success.
    EXPECT_EQ(wire::DecodeStatus("garbage"), kNoMachine);
}

}  // namespace
}  // namespace vantrel::perf

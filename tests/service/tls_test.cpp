// The endpoint over HTTPS and the remote source reading it, with an authority and certificates the
// openssl command makes for each test in a folder of its own; and what must not work: a certificate
// for another name or from another authority, plain HTTP to HTTPS and back, a stalled handshake, a
// key others may read, a client of TLS 1.1 or older.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "engine/perfdata/counter_source.h"
#include "engine/perfdata/remote/http_client.h"
#include "engine/perfdata/remote/remote_counter_source.h"
#include "engine/perfdata/remote/tls.h"
#include "service/endpoint/configured_endpoint.h"
#include "service/endpoint/endpoint.h"
#include "service/endpoint/http_server.h"
#include "tests/support/environment.h"
#include "tests/support/tcp_client.h"
#include "tests/support/temp_folder.h"

namespace vantrel::service {
namespace {

// True only when the shell reports exit status 0. The output is dropped, so a failure shows up
// just as false.
bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An authority, a second one nobody trusts, and a server certificate for 127.0.0.2 from the first.
class Certificates {
public:
    // Makes the files in the order they depend on each other: authorities, request, signed
    // certificate. Each step is joined to ok_ by &&, so after a failure no further openssl command
    // runs and Ok() stays false.
    Certificates() {
        // The -nodes option leaves the private key without a passphrase, so that openssl does not
        // stop to ask for one.
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
        ok_ = MakeAuthority("ca") && MakeAuthority("other-ca");
        // Clients compare the address they connect to with this entry. It goes in while signing,
        // through -extfile, because the request itself does not carry it.
        test_support::WriteFile(folder_ / "server.ext", "subjectAltName=IP:127.0.0.2\n");
        ok_ = ok_ && Run("openssl req" + ec + " -keyout " + Key() + " -out " + (folder_ / "server.csr") +
                         " -subj /CN=127.0.0.2") &&
              Run("openssl x509 -req -in " + (folder_ / "server.csr") + " -CA " + Authority() + " -CAkey " +
                  (folder_ / "ca.key") + " -CAcreateserial -days 2 -extfile " + (folder_ / "server.ext") +
                  " -out " + Certificate());
        // The server side refuses a key that others may read, as the AKeyOthersMayRead row below
        // shows, so the mode is set explicitly.
        ok_ = ok_ && ::chmod(Key().c_str(), 0600) == 0;
    }
    bool Ok() const { return ok_; }
    std::string Authority() const { return folder_ / "ca.pem"; }
    std::string OtherAuthority() const { return folder_ / "other-ca.pem"; }
    std::string Certificate() const { return folder_ / "server.pem"; }
    std::string Key() const { return folder_ / "server.key"; }
    std::string AuthorityKey() const { return folder_ / "ca.key"; }
    // The path of a file in the same folder, for tests that add files of their own or pick one by
    // name.
    std::string operator/(const std::string& name) const { return folder_ / name; }

    // Builds the server's context from the key text and the certificate's path. On failure it
    // marks the test as failed and returns null, since ASSERT cannot be used in a function with a
    // result.
    std::shared_ptr<perf::TlsContext> Server() const {
        std::string key, error;
        EXPECT_TRUE(ReadPrivateFile(Key(), &key, &error)) << error;
        auto context = perf::TlsContext::ForServer(Certificate(), key, &error);
        EXPECT_TRUE(context) << error;
        return context;
    }

private:
    // Makes a self-signed certificate and its key as name.pem and name.key. The two extensions
    // mark it as an authority that may sign certificates, which OpenSSL looks for when it checks a
    // chain.
    bool MakeAuthority(const std::string& name) {
        return Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout " +
                   (folder_ / (name + ".key")) + " -out " + (folder_ / (name + ".pem")) + " -subj /CN=" + name +
                   " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign");
    }
    test_support::TempFolder folder_{"vantrel-tls"};
    bool ok_ = false;
};

using test_support::ConnectTcp;
using test_support::ReadUntilClosed;

// Options for a client that trusts just the given authority file. An empty path means a client
// that speaks plain HTTP: no context is made and the hook sets tls to false.
perf::RemoteSourceOptions Trusting(const std::string& authority) {
    perf::RemoteSourceOptions options;
    // The endpoint in these tests is made with default options and the client offers it an empty
    // token, so what decides the outcome is the TLS side alone.
    options.token = [](const perf::HostAddress&) { return std::string(); };
    std::string error;
    std::shared_ptr<perf::TlsContext> context = authority.empty() ? nullptr : perf::TlsContext::ForClient(authority, &error);
    EXPECT_TRUE(authority.empty() || context) << error;
    // The lambda holds its own share of the context, which keeps it alive after this function
    // returns and for as long as the options are in use.
    options.tls = [context](const perf::HostAddress&, perf::HttpRequest* request) {
        request->tls = context != nullptr;
        request->tlsContext = context;
    };
    return options;
}

class TlsTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body, so no test runs with half-made certificates.
    void SetUp() override { ASSERT_TRUE(certificates_.Ok()) << "the openssl command could not make certificates"; }

    // Starts a server on the given address; a null context makes it serve plain HTTP. The endpoint
    // is made first because the handler passed to Start uses it for each request.
    void Serve(const std::string& host, std::shared_ptr<perf::TlsContext> tls, ServerLimits limits = {}) {
        endpoint_ = std::make_unique<Endpoint>(perf::DefaultCounterSource(), EndpointOptions{});
        std::string error;
        ASSERT_TRUE(server_.Start(
            perf::HostAddress{host, 0, true}, [this](const ServerRequest& r) { return endpoint_->Handle(r); }, limits,
            &error, std::move(tls)))
            << error;
        machine_ = host + ":" + std::to_string(server_.BoundPort());
    }

    Certificates certificates_;
    // Declared before server_ and so destroyed after it: the server's handler calls into this
    // object and must be gone first.
    std::unique_ptr<Endpoint> endpoint_;
    HttpServer server_;
    std::string machine_;
};

TEST_F(TlsTest, ServesCountersToAClientThatTrustsItsAuthority) {
    Serve("127.0.0.2", certificates_.Server());
    perf::RemoteCounterSource remote(Trusting(certificates_.Authority()));
    std::string reason;
    ASSERT_TRUE(remote.CheckMachine("\\\\" + machine_, &reason)) << reason;
    perf::QueryHandle query = 0;
    ASSERT_EQ(remote.OpenQuery(&query), perf::kOk);
    perf::CounterHandle memory = 0;
    ASSERT_EQ(remote.AddCounter(query, "\\\\" + machine_ + "\\Memory\\Available MBytes", &memory), perf::kOk);
    ASSERT_EQ(remote.CollectQuery(query), perf::kOk);
    // Starts below zero so that a read that leaves the value untouched fails the check further
    // down.
    double value = -1;
    EXPECT_EQ(remote.ReadCounterValue(memory, &value), perf::kOk);
    EXPECT_GT(value, 0);
    std::vector<perf::ObjectInfo> objects;
    EXPECT_EQ(remote.ListObjects("\\\\" + machine_, &objects), perf::kOk);
    EXPECT_FALSE(objects.empty());
}

struct RefusalRow {
    const char* name;
    const char* host;    // where the server listens; its certificate names 127.0.0.2
    bool serverTls;
    bool trustOther;     // the client trusts the other authority only
    bool clientTls;
    // An empty text is found in every string, so such a row accepts whatever reason the client
    // gives.
    const char* reason;  // a part of the client's reason
};

class RefusalTable : public TlsTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(RefusalTable, TheClientReadsNothing) {
    const RefusalRow& row = GetParam();
    // Without TLS the server gets no context at all, and the certificate plays no part in that
    // row.
    Serve(row.host, row.serverTls ? certificates_.Server() : nullptr);
    // clientTls decides first: when it is false the client gets no authority and trustOther is not
    // looked at.
    perf::RemoteCounterSource remote(Trusting(
        !row.clientTls ? std::string() : row.trustOther ? certificates_.OtherAuthority() : certificates_.Authority()));
    std::string reason;
    EXPECT_FALSE(remote.CheckMachine("\\\\" + machine_, &reason));
    EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Clients, RefusalTable,
    ::testing::Values(RefusalRow{"ACertificateForAnotherAddress", "127.0.0.3", true, false, true, "certificate"},
                      RefusalRow{"ACertificateOfAnUntrustedAuthority", "127.0.0.2", true, true, true, "certificate"},
                      RefusalRow{"TlsToAPlainEndpoint", "127.0.0.2", false, false, true, "TLS"},
                      RefusalRow{"PlainToATlsEndpoint", "127.0.0.2", true, false, false, ""}),
    [](const ::testing::TestParamInfo<RefusalRow>& p) { return p.param.name; });

TEST_F(TlsTest, APlainRequestToTheTlsEndpointGetsNoCountersAndIsClosed) {
    Serve("127.0.0.2", certificates_.Server());
    // A bare socket is used because the request must go out as plain bytes, with no handshake
    // before it.
    const int fd = ConnectTcp("127.0.0.2", server_.BoundPort());
    ASSERT_GE(fd, 0);
    const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    bool closed = false;
    // Reads for at most five seconds; closed tells whether the server ended the connection or the
    // time ran out.
    const std::string answer = ReadUntilClosed(fd, std::chrono::milliseconds(5000), &closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    // The answer need not be empty, since a server may send a TLS alert before closing. What
    // counts is that no metric text is in it.
    EXPECT_EQ(answer.find("vantrel_"), std::string::npos) << answer;
}

// What an administrator's OpenSSL configuration may allow: every version from TLS 1.0 and the
// weakest ciphers. The server's own floor of TLS 1.2 must hold all the same.
constexpr const char* kLaxOpensslConfig =
    "openssl_conf = lax_init\n[lax_init]\nssl_conf = lax_ssl\n[lax_ssl]\nsystem_default = lax_defaults\n"
    "[lax_defaults]\nMinProtocol = TLSv1\nCipherString = DEFAULT:@SECLEVEL=0\n";

struct VersionRow {
    const char* name;
    const char* option;  // the one version the openssl client offers
    bool accepted;
};

class ProtocolVersionTable : public TlsTest, public ::testing::WithParamInterface<VersionRow> {};

// Each test runs in a process of its own, so the configuration set here is the one OpenSSL loads
// when the server makes its context.
TEST_P(ProtocolVersionTable, OnlyTls12AndLaterAreSpoken) {
    test_support::WriteFile(certificates_ / "lax.cnf", kLaxOpensslConfig);
    test_support::ScopedEnv lax("OPENSSL_CONF", certificates_ / "lax.cnf");
    // The server is started only now, with the lax configuration already in place.
    Serve("127.0.0.2", certificates_.Server());
    const std::string out = certificates_ / "client.out";
    // Reading from /dev/null ends the client after its handshake and the timeout bounds a hang.
    // SECLEVEL=0 lets the client itself offer the old versions, so that a refusal can come from
    // the server.
    const int rc = std::system(("timeout 20 openssl s_client -connect " + machine_ + " " + GetParam().option +
                                " -cipher DEFAULT:@SECLEVEL=0 </dev/null >" + out + " 2>&1")
                                   .c_str());
    const std::string said = test_support::ReadFile(out);
    // An openssl that lacks the option would also exit with an error, and the refused rows would
    // then pass without any connection being tried.
    ASSERT_EQ(said.find("unknown option"), std::string::npos) << said;
    EXPECT_EQ(rc == 0, GetParam().accepted) << said;
    // The client prints this cipher line when no session was agreed, which backs up the exit
    // status with a second sign.
    EXPECT_EQ(said.find("Cipher is (NONE)") == std::string::npos, GetParam().accepted) << said;
    if (!GetParam().accepted) {
        // The alert is sent by the server, so this tells its refusal apart from a client that gave
        // up by itself.
        EXPECT_NE(said.find("alert protocol version"), std::string::npos) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, ProtocolVersionTable,
                         ::testing::Values(VersionRow{"Tls10", "-tls1", false}, VersionRow{"Tls11", "-tls1_1", false},
                                           VersionRow{"Tls12", "-tls1_2", true}, VersionRow{"Tls13", "-tls1_3", true}),
                         [](const ::testing::TestParamInfo<VersionRow>& p) { return p.param.name; });

struct StallRow {
    const char* name;
    // Empty for a client that connects and then sends nothing at all.
    std::string sent;  // before the client stalls
};

class StalledHandshakeTable : public TlsTest, public ::testing::WithParamInterface<StallRow> {};

// The request time covers the handshake: a client that stops inside it is dropped, and the server
// meanwhile serves others.
TEST_P(StalledHandshakeTable, IsDroppedAtTheRequestTime) {
    ServerLimits limits;
    // Short enough to keep the test quick, and far below the five seconds that the read further
    // down allows.
    limits.requestTime = std::chrono::milliseconds(300);
    Serve("127.0.0.2", certificates_.Server(), limits);
    const int fd = ConnectTcp("127.0.0.2", server_.BoundPort());
    ASSERT_GE(fd, 0);
    ::send(fd, GetParam().sent.data(), GetParam().sent.size(), MSG_NOSIGNAL);
    // The first connection is still open and silent at this point, so success here shows that one
    // stalled handshake does not hold up another client.
    perf::RemoteCounterSource remote(Trusting(certificates_.Authority()));
    std::string reason;
    EXPECT_TRUE(remote.CheckMachine("\\\\" + machine_, &reason)) << reason;
    bool closed = false;
    const std::string answer = ReadUntilClosed(fd, std::chrono::milliseconds(5000), &closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    // The dropped client gets no bytes at all, neither an HTTP error nor a part of a handshake.
    EXPECT_TRUE(answer.empty()) << answer;
}

// The length 6 is given explicitly because the text holds a zero byte: made from the bare literal,
// the string would end after four bytes.
INSTANTIATE_TEST_SUITE_P(Clients, StalledHandshakeTable,
                         ::testing::Values(StallRow{"SendingNothing", ""},
                                           StallRow{"InsideTheFirstRecord", std::string("\x16\x03\x01\x02\x00\x01", 6)}),
                         [](const ::testing::TestParamInfo<StallRow>& p) { return p.param.name; });

struct SettingsRow {
    const char* name;
    const char* certificate;  // names in the certificates' folder; empty: not set
    const char* key;
    // Applied to the key file before the start; without a key name it has no effect.
    mode_t keyMode;
    ConfiguredEndpoint::Outcome expected;
    const char* message;  // a part of the message
};

class TlsSettingsTable : public TlsTest, public ::testing::WithParamInterface<SettingsRow> {};

TEST_P(TlsSettingsTable, StartTheEndpointOnlyWithAUsableCertificateAndKey) {
    const SettingsRow& row = GetParam();
    test_support::PrivateSettingsFolder folder;
    test_support::WriteFile(certificates_ / "garbage.pem", "not a certificate\n");
    // The endpoint takes its address from the settings here and not from Serve, again with port 0
    // for a free port.
    std::string settings = "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nListen=127.0.0.2:0\n";
    // An empty name leaves the line out altogether, which is how a row describes a setting that is
    // not made.
    if (*row.certificate) settings += "CertificateFile=" + (certificates_ / row.certificate) + "\n";
    if (*row.key) {
        settings += "KeyFile=" + (certificates_ / row.key) + "\n";
        // Applied to whichever file the row names as key. For garbage.pem the 0600 matters: with
        // wider rights the start would fail over the mode before it came to the content.
        ASSERT_EQ(::chmod((certificates_ / row.key).c_str(), row.keyMode), 0);
    }
    test_support::WriteFile(folder.SystemRegistry(), settings);
    // systemd sets this variable for units with credentials; clearing it keeps a value from the
    // surroundings of the test run out of the start.
    test_support::ScopedEnv credentials("CREDENTIALS_DIRECTORY", std::nullopt);
    // No row expects kOff, so an outcome that Start never filled in fails the comparison below.
    ConfiguredEndpoint::Outcome outcome = ConfiguredEndpoint::Outcome::kOff;
    std::string message;
    // Must stay in scope to the end of the test, because the check at the bottom connects to it.
    const std::unique_ptr<ConfiguredEndpoint> endpoint = ConfiguredEndpoint::Start(
        perf::DefaultCounterSource(), platform::SettingsSnapshot(platform::Root::Users), &outcome, &message);
    EXPECT_EQ(outcome, row.expected) << message;
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
    // The refused rows end here, as there is no endpoint to connect to.
    if (row.expected != ConfiguredEndpoint::Outcome::kServing) return;
    // What it serves is HTTPS, to a client that trusts the authority.
    perf::RemoteCounterSource remote(Trusting(certificates_.Authority()));
    std::string reason;
    EXPECT_TRUE(remote.CheckMachine("\\\\" + endpoint->Address(), &reason)) << reason;
}

// The first row works, and each later one differs from it in the certificate, the key or the key's
// mode. The expected text therefore has to name that one cause.
INSTANTIATE_TEST_SUITE_P(
    Settings, TlsSettingsTable,
    ::testing::Values(
        SettingsRow{"CertificateAndKey", "server.pem", "server.key", 0600, ConfiguredEndpoint::Outcome::kServing,
                    "https://127.0.0.2:"},
        SettingsRow{"AKeyOthersMayRead", "server.pem", "server.key", 0644, ConfiguredEndpoint::Outcome::kFailed,
                    "may be read by others"},
        SettingsRow{"ACertificateThatIsNone", "garbage.pem", "server.key", 0600, ConfiguredEndpoint::Outcome::kFailed,
                    "garbage.pem holds no usable certificate"},
        SettingsRow{"TheKeyOfAnotherCertificate", "server.pem", "ca.key", 0600, ConfiguredEndpoint::Outcome::kFailed,
                    "does not belong"},
        SettingsRow{"AKeyFileThatIsNoKey", "server.pem", "garbage.pem", 0600, ConfiguredEndpoint::Outcome::kFailed,
                    "no usable private key"},
        SettingsRow{"ACertificateWithoutKey", "server.pem", "", 0600, ConfiguredEndpoint::Outcome::kFailed,
                    "both CertificateFile and KeyFile"}),
    [](const ::testing::TestParamInfo<SettingsRow>& p) { return p.param.name; });

struct ListedRow {
    const char* name;
    std::string hosts;  // the RemoteTlsHosts value; PORT stands for the endpoint's
    // Whether the client can read the machine. The server speaks only TLS, so this is true just
    // when the settings make the client choose HTTPS for it.
    bool reads;
};

class TlsHostsTable : public TlsTest, public ::testing::WithParamInterface<ListedRow> {};

// Which machines are read over HTTPS, and whom to trust, come from the settings.
TEST_P(TlsHostsTable, ChooseHttpsForTheListedMachines) {
    // Comes before the settings are written, because a row may need the port that the server was
    // given.
    Serve("127.0.0.2", certificates_.Server());
    std::string hosts = GetParam().hosts;
    if (const auto at = hosts.find("PORT"); at != std::string::npos)
        hosts.replace(at, 4, std::to_string(server_.BoundPort()));
    test_support::PrivateSettingsFolder folder;
    test_support::WriteFile(folder.SystemRegistry(), "[.DEFAULT\\Software\\Haldorn\\Vantrel\\Service]\nRemoteTlsHosts=" +
                                                         hosts + "\nRemoteCaFile=" + certificates_.Authority() + "\n");
    // Unlike in Trusting, the tls hook is left unset, so the choice of HTTPS and the authority
    // come from the two settings written above.
    perf::RemoteSourceOptions options;
    options.token = [](const perf::HostAddress&) { return std::string(); };
    perf::RemoteCounterSource remote(options);
    std::string reason;
    EXPECT_EQ(remote.CheckMachine("\\\\" + machine_, &reason), GetParam().reads) << reason;
}

INSTANTIATE_TEST_SUITE_P(Settings, TlsHostsTable,
                         ::testing::Values(ListedRow{"TheHostWithItsPort", "127.0.0.9, 127.0.0.2:PORT", true},
                                           ListedRow{"TheHostOnAnyPort", "127.0.0.2", true},
                                           ListedRow{"AnotherPortOnly", "127.0.0.2:1", false},
                                           ListedRow{"NotListed", "127.0.0.3", false}),
                         [](const ::testing::TestParamInfo<ListedRow>& p) { return p.param.name; });

}  // namespace
}  // namespace vantrel::service

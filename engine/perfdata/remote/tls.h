#pragma once
// TLS for the endpoint and for the reader of other machines, over non-blocking sockets that the
// caller polls. The system's OpenSSL is loaded when the first context is made, not linked: a program
// that never uses TLS maps none of it. TLS 1.2 is the least version either side accepts, and a
// client always verifies the server's certificate and its name.
#include <cstddef>
#include <memory>
#include <string>

namespace vantrel::perf {

class TlsContext {
public:
    // The certificate chain (PEM file) and the private key (PEM text, read by the caller from a
    // file only root or this user can read); null with the reason when either is not usable or they
    // do not belong together.
    static std::shared_ptr<TlsContext> ForServer(const std::string& certificateFile, const std::string& keyPem,
                                                 std::string* error);
    // Trusts the certificates of caFile (PEM), or the system's store when it is empty.
    static std::shared_ptr<TlsContext> ForClient(const std::string& caFile, std::string* error);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

private:
    friend class TlsStream;
    TlsContext() = default;
    void* native_ = nullptr;
    bool server_ = false;
};

enum class TlsIo { kDone, kWantRead, kWantWrite, kClosed, kFailed };

// One connection's TLS over a connected socket that stays the caller's to close.
class TlsStream {
public:
    // host: for a client, the name or address the server's certificate must carry.
    TlsStream(std::shared_ptr<TlsContext> context, int fd, const std::string& host);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    TlsIo Handshake();
    // kDone with *n > 0 bytes moved; kClosed when the peer ended the session.
    TlsIo Read(char* buffer, std::size_t size, std::size_t* n);
    TlsIo Write(const char* data, std::size_t size, std::size_t* n);
    // Sends the end of the session, without waiting for the peer's.
    void Close();
    // Why the last call failed, for messages.
    const std::string& Error() const { return error_; }

private:
    TlsIo Outcome(int rc, const char* what);
    std::shared_ptr<TlsContext> context_;
    void* ssl_ = nullptr;
    std::string error_;
};

}  // namespace vantrel::perf

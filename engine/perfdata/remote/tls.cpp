/*
 * Wraps OpenSSL, loaded at run time, in a shared context and a stream per connection. Ssl() fills
 * a table of function pointers once; a context built from it holds the certificate and key of a
 * server or the trust store of a client, and a stream joins a context to a connected descriptor.
 * Callers run Handshake until it is done, then Read and Write. Each returns a TlsIo, and Outcome
 * translates whatever is not immediate success, so the streams work with non-blocking descriptors.
 */
#include "engine/perfdata/remote/tls.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <mutex>

// For the types and constants only: every function is reached through the table below.
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vantrel::perf {

namespace {

// One list drives both the pointer declarations and the loading, so the two cannot drift apart. A
// further OpenSSL function must be added here before it can be called through the table. Calls
// that OpenSSL offers as macros go through SSL_CTX_ctrl and SSL_ctrl.
#define VANTREL_TLS_FUNCTIONS(X)                                                                                  \
    X(TLS_server_method) X(TLS_client_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_ctrl)                     \
    X(SSL_CTX_use_certificate_chain_file) X(SSL_CTX_use_PrivateKey) X(SSL_CTX_check_private_key)                  \
    X(SSL_CTX_set_verify) X(SSL_CTX_load_verify_locations) X(SSL_CTX_set_default_verify_paths) X(SSL_new)         \
    X(SSL_free) X(SSL_set_fd) X(SSL_set_accept_state) X(SSL_set_connect_state) X(SSL_do_handshake) X(SSL_read_ex) \
    X(SSL_write_ex) X(SSL_get_error) X(SSL_shutdown) X(SSL_ctrl) X(SSL_set1_host) X(SSL_get0_param)              \
    X(SSL_get_verify_result) X(X509_VERIFY_PARAM_set1_ip_asc) X(X509_verify_cert_error_string)                    \
    X(BIO_new_mem_buf) X(BIO_free) X(PEM_read_bio_PrivateKey) X(EVP_PKEY_free) X(ERR_get_error)                  \
    X(ERR_error_string_n) X(ERR_clear_error)

struct Library {
// decltype takes each pointer's type from the OpenSSL header without linking to the function.
#define VANTREL_TLS_POINTER(name) decltype(&::name) name = nullptr;
    VANTREL_TLS_FUNCTIONS(VANTREL_TLS_POINTER)
#undef VANTREL_TLS_POINTER
    bool loaded = false;
    std::string error;
};

// The first call loads the library and concurrent callers wait for it. A failure is remembered
// too: later calls see loaded false and the same error without a new attempt.
const Library& Ssl() {
    static Library library;
    static std::once_flag once;
    std::call_once(once, [] {
        // The crypto library comes with libssl; its symbols are found through libssl's handle.
        void* handle = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            library.error = std::string("OpenSSL cannot be loaded (") + ::dlerror() + ")";
            return;
        }
// Stops at the first symbol not found. As loaded is set after the whole list, a partly filled
// table is not taken for a usable one.
#define VANTREL_TLS_LOAD(name)                                                   \
    library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
    if (!library.name) {                                                         \
        library.error = "OpenSSL lacks " #name;                                  \
        return;                                                                  \
    }
        VANTREL_TLS_FUNCTIONS(VANTREL_TLS_LOAD)
#undef VANTREL_TLS_LOAD
        library.loaded = true;
    });
    return library;
}

// The library's reason for the last failure, and the queue emptied for the next call.
std::string LastError(const Library& ssl, const std::string& what) {
    std::string text = what;
    const unsigned long code = ssl.ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ssl.ERR_error_string_n(code, buffer, sizeof buffer);
        text += " (" + std::string(buffer) + ")";
    }
    // SSL_get_error also consults this thread's error queue, so an entry left behind could make a
    // later, unrelated call look failed.
    ssl.ERR_clear_error();
    return text;
}

// Never ask on a terminal for the passphrase of an encrypted key: a service has nobody to answer.
int NoPassphrase(char*, int, int, void*) { return -1; }

// Returns a context owned by the caller, or null with *error set. A library that could not be
// loaded surfaces here, before any pointer of the table is used.
SSL_CTX* NewContext(const Library& ssl, bool server, std::string* error) {
    if (!ssl.loaded) {
        *error = ssl.error;
        return nullptr;
    }
    SSL_CTX* ctx = ssl.SSL_CTX_new(server ? ssl.TLS_server_method() : ssl.TLS_client_method());
    if (!ctx) {
        *error = LastError(ssl, "no TLS context");
        return nullptr;
    }
    // Applies to both roles: peers that offer nothing newer than TLS 1.1 fail the handshake.
    ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    return ctx;
}

}  // namespace

std::shared_ptr<TlsContext> TlsContext::ForServer(const std::string& certificateFile, const std::string& keyPem,
                                                  std::string* error) {
    const Library& ssl = Ssl();
    SSL_CTX* ctx = NewContext(ssl, true, error);
    if (!ctx) return nullptr;
    std::shared_ptr<TlsContext> context(new TlsContext);
    // From here the TlsContext owns ctx, so the early returns below free it through the
    // destructor.
    context->native_ = ctx;
    context->server_ = true;
    if (ssl.SSL_CTX_use_certificate_chain_file(ctx, certificateFile.c_str()) != 1) {
        *error = LastError(ssl, "the certificate file " + certificateFile + " holds no usable certificate");
        return nullptr;
    }
    // The BIO reads keyPem's memory in place without copying it, so the string must stay unchanged
    // until BIO_free.
    BIO* bio = ssl.BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    EVP_PKEY* key = bio ? ssl.PEM_read_bio_PrivateKey(bio, nullptr, NoPassphrase, nullptr) : nullptr;
    if (bio) ssl.BIO_free(bio);
    if (!key) {
        *error = LastError(ssl, "the key file holds no usable private key (nor one without a passphrase)");
        return nullptr;
    }
    const bool used = ssl.SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The context holds its own reference to the key, so ours is released whether or not the key
    // was accepted.
    ssl.EVP_PKEY_free(key);
    if (!used || ssl.SSL_CTX_check_private_key(ctx) != 1) {
        *error = LastError(ssl, "the key file's key does not belong to the certificate " + certificateFile);
        return nullptr;
    }
    return context;
}

std::shared_ptr<TlsContext> TlsContext::ForClient(const std::string& caFile, std::string* error) {
    const Library& ssl = Ssl();
    SSL_CTX* ctx = NewContext(ssl, false, error);
    if (!ctx) return nullptr;
    std::shared_ptr<TlsContext> context(new TlsContext);
    context->native_ = ctx;
    // Makes the handshake fail when the server's chain does not lead to the trust store. Which
    // host the certificate must name is set per connection in TlsStream.
    ssl.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    const int loaded = caFile.empty() ? ssl.SSL_CTX_set_default_verify_paths(ctx)
                                      : ssl.SSL_CTX_load_verify_locations(ctx, caFile.c_str(), nullptr);
    if (loaded != 1) {
        *error = LastError(ssl, caFile.empty() ? std::string("the system's certificate store cannot be read")
                                               : "the CA file " + caFile + " holds no usable certificate");
        return nullptr;
    }
    return context;
}

TlsContext::~TlsContext() {
    if (native_) Ssl().SSL_CTX_free(static_cast<SSL_CTX*>(native_));
}

// Needs a non-null context. When setup fails, ssl_ stays null and error_ says why; Handshake, Read
// and Write then return kFailed. The descriptor remains the caller's to close.
TlsStream::TlsStream(std::shared_ptr<TlsContext> context, int fd, const std::string& host)
    : context_(std::move(context)) {
    const Library& ssl = Ssl();
    SSL* s = ssl.SSL_new(static_cast<SSL_CTX*>(context_->native_));
    if (!s) {
        error_ = LastError(ssl, "no TLS session");
        return;
    }
    ssl_ = s;
    ssl.SSL_set_fd(s, fd);
    if (context_->server_) {
        ssl.SSL_set_accept_state(s);
        return;
    }
    ssl.SSL_set_connect_state(s);
    // Large enough for either address family; only whether the text parses matters, not the bytes
    // written.
    in6_addr probe;
    const bool numeric = ::inet_pton(AF_INET, host.c_str(), &probe) == 1 || ::inet_pton(AF_INET6, host.c_str(), &probe) == 1;
    bool named = numeric ? ssl.X509_VERIFY_PARAM_set1_ip_asc(ssl.SSL_get0_param(s), host.c_str()) == 1
                         : ssl.SSL_set1_host(s, host.c_str()) == 1;
    // The name also picks the certificate of a server with several; addresses are not sent.
    if (named && !numeric)
        named = ssl.SSL_ctrl(s, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str())) == 1;
    // Going on without the check would accept a trusted certificate issued for another host, so
    // the session is dropped instead.
    if (!named) {
        error_ = LastError(ssl, "the host " + host + " cannot be checked against a certificate");
        ssl.SSL_free(s);
        ssl_ = nullptr;
    }
}

TlsStream::~TlsStream() {
    if (ssl_) Ssl().SSL_free(static_cast<SSL*>(ssl_));
}

// Must directly follow the failed call on the same thread, as SSL_get_error depends on that
// thread's error queue. The two want results are not failures: the caller waits for the descriptor
// and repeats the call.
TlsIo TlsStream::Outcome(int rc, const char* what) {
    const Library& ssl = Ssl();
    SSL* s = static_cast<SSL*>(ssl_);
    switch (ssl.SSL_get_error(s, rc)) {
        case SSL_ERROR_WANT_READ: return TlsIo::kWantRead;
        case SSL_ERROR_WANT_WRITE: return TlsIo::kWantWrite;
        case SSL_ERROR_ZERO_RETURN: return TlsIo::kClosed;
        default: break;
    }
    const long verified = ssl.SSL_get_verify_result(s);
    // The verify result stays X509_V_OK until a certificate has been rejected, so a connection
    // that breaks earlier gets the general message instead.
    if (!context_->server_ && verified != X509_V_OK) {
        error_ = std::string("the server's certificate is not accepted: ") + ssl.X509_verify_cert_error_string(verified);
        ssl.ERR_clear_error();
    } else {
        error_ = LastError(ssl, what);
    }
    return TlsIo::kFailed;
}

TlsIo TlsStream::Handshake() {
    if (!ssl_) return TlsIo::kFailed;
    const int rc = Ssl().SSL_do_handshake(static_cast<SSL*>(ssl_));
    return rc == 1 ? TlsIo::kDone : Outcome(rc, "the TLS handshake failed");
}

// kClosed means that the peer ended the TLS session properly; a connection cut without that notice
// is kFailed, so a truncated stream can be told from a finished one.
TlsIo TlsStream::Read(char* buffer, std::size_t size, std::size_t* n) {
    *n = 0;
    if (!ssl_) return TlsIo::kFailed;
    const int rc = Ssl().SSL_read_ex(static_cast<SSL*>(ssl_), buffer, size, n);
    return rc == 1 ? TlsIo::kDone : Outcome(rc, "TLS reading failed");
}

// kDone means that all of data was taken, as partial writes are not enabled. After a want result,
// OpenSSL expects the same data to be offered again.
TlsIo TlsStream::Write(const char* data, std::size_t size, std::size_t* n) {
    *n = 0;
    if (!ssl_) return TlsIo::kFailed;
    const int rc = Ssl().SSL_write_ex(static_cast<SSL*>(ssl_), data, size, n);
    return rc == 1 ? TlsIo::kDone : Outcome(rc, "TLS writing failed");
}

// Sends the closing notice once without waiting for the peer's. The result is ignored, and the
// queue is cleared so that a failure here does not colour the next call on this thread.
void TlsStream::Close() {
    if (!ssl_) return;
    Ssl().SSL_shutdown(static_cast<SSL*>(ssl_));
    Ssl().ERR_clear_error();
}

}  // namespace vantrel::perf

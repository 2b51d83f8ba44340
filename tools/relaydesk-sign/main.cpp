// relaydesk-sign: the vendor's side of signed downloads and signed file lists. Makes a
// key pair (a root key or a reply key), signs a file for a name and version, checks a
// signature the way the wizard checks it, certifies a reply key with the root key, and
// signs a list reply with a reply key.
#include <iostream>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <string>
#include <vector>

#include "platform/error/RuntimeError.h"
#include "platform/files/Files.h"
#include "platform/signing/Signing.h"

namespace {

namespace files = relaydesk::files;
namespace signing = relaydesk::signing;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsageError = 2;

constexpr const char* kUsage =
    "Usage: relaydesk-sign keygen SECRET PUBLIC\n"
    "       relaydesk-sign sign SECRET FILE NAME VERSION\n"
    "       relaydesk-sign verify PUBLIC FILE NAME VERSION SIGNATURE\n"
    "       relaydesk-sign certify ROOTSECRET REPLYPUBLIC EXPIRY\n"
    "       relaydesk-sign sign-reply REPLYSECRET NONCE FILE\n"
    "\n"
    "  keygen  makes a key pair: SECRET (created with mode 0600; an existing file is\n"
    "          never replaced) and PUBLIC, each one line of Base64\n"
    "  sign    prints the SIGNATURE text of FILE, published as NAME (the file-list\n"
    "          name) and VERSION (a.b.c), and its SHA256 on standard error\n"
    "  verify  exit 0 when SIGNATURE is good for FILE, NAME and VERSION, else 1\n"
    "  certify prints the certificate of the reply key REPLYPUBLIC (a key file) signed\n"
    "          with the root key ROOTSECRET, good until the day EXPIRY (YYYY-MM-DD, UTC)\n"
    "          included: the list server's Relaydesk-Key header\n"
    "  sign-reply  prints the Relaydesk-Signature header of the list reply body FILE\n"
    "          for the request's NONCE, signed with the reply key REPLYSECRET\n"
    "\n"
    "Exit status: 0 success; 1 failure (the reason on standard error); 2 usage error.\n";

int keygen(const std::string& secretPath, const std::string& publicPath) {
    if (files::Exists(secretPath) || files::Exists(publicPath))
        throw std::runtime_error("will not replace an existing key file");
    signing::KeyPair pair = signing::MakeKeyPair();
    // The secret key only its owner may read; neither file replaces one that is there.
    files::CreateNewFile(secretPath, pair.secretKey + "\n", files::NewFileAccess::Private);
    try {
        files::CreateNewFile(publicPath, pair.publicKey + "\n", files::NewFileAccess::Ordinary);
    } catch (...) {
        files::RemoveFile(secretPath);
        throw;
    }
    std::cout << pair.publicKey << "\n";
    return kSuccess;
}

int sign(const std::string& secretPath, const std::string& file, const std::string& name,
         const std::string& version) {
    const signing::Digest digest = signing::DigestOfFile(file);
    std::cout << signing::Sign(signing::ReadKeyFile(secretPath), name, version, digest) << "\n";
    std::cerr << "SHA256 " << signing::DigestToHex(digest) << "\n";
    return kSuccess;
}

int verify(const std::string& publicPath, const std::string& file, const std::string& name,
           const std::string& version, const std::string& signature) {
    const signing::Digest digest = signing::DigestOfFile(file);
    if (signing::Verify(signing::ReadKeyFile(publicPath), signature, name, version, digest)) return kSuccess;
    std::cerr << "relaydesk-sign: the signature does not match this file, name, version and key\n";
    return kFailure;
}

int certify(const std::string& rootSecretPath, const std::string& replyPublicPath, const std::string& expiry) {
    std::cout << signing::Certify(signing::ReadKeyFile(rootSecretPath), signing::ReadKeyFile(replyPublicPath),
                                  expiry)
              << "\n";
    return kSuccess;
}

int signReply(const std::string& replySecretPath, const std::string& nonce, const std::string& file) {
    std::cout << signing::SignReply(signing::ReadKeyFile(replySecretPath), nonce, files::ReadAllText(file)) << "\n";
    return kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Lines end with LF as on Linux, so that scripts read the same keys and signatures.
    ::_setmode(::_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return kSuccess;
    }
    try {
        if (args.size() == 3 && args[0] == "keygen") return keygen(args[1], args[2]);
        if (args.size() == 5 && args[0] == "sign") return sign(args[1], args[2], args[3], args[4]);
        if (args.size() == 6 && args[0] == "verify") return verify(args[1], args[2], args[3], args[4], args[5]);
        if (args.size() == 4 && args[0] == "certify") return certify(args[1], args[2], args[3]);
        if (args.size() == 4 && args[0] == "sign-reply") return signReply(args[1], args[2], args[3]);
    } catch (const relaydesk::RuntimeError& failure) {
        std::cerr << "relaydesk-sign: " << failure.description() << "\n";
        return kFailure;
    } catch (const std::exception& failure) {
        std::cerr << "relaydesk-sign: " << failure.what() << "\n";
        return kFailure;
    }
    std::cerr << kUsage;
    return kUsageError;
}

// The server half of the CLI's automatic mutual TLS: a throwaway certificate
// per process, and the client certificate the CLI hands us to trust.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace mq::plugin {

struct ServerCertificate {
  std::string certPem;
  std::string keyPem;
  // The certificate's DER in standard base64 without padding, as the
  // handshake line carries it.
  std::string derBase64;
};

// A fresh self-signed ECDSA certificate for "localhost", usable as its own CA,
// for server and client authentication.
Result<ServerCertificate> MakeServerCertificate();

// Fails unless `pem` holds at least one PEM certificate and nothing else
// that is unparseable.
Status CheckCertificatePem(std::string_view pem);

// Standard base64 without '=' padding.
std::string Base64NoPad(std::string_view bytes);

}  // namespace mq::plugin

// gRPC core's configuration for an executable that only serves.
//
// gRPC builds its core configuration once, at grpc_init, by calling
// grpc_core::BuildCoreConfiguration, which its library defines in an object
// of its own (grpc_plugin_registry) that registers everything a process may
// use: the client channel, its resolvers and load-balancing policies, xDS,
// RLS, grpclb. Their code is then linked whether it runs or not, and the
// registration itself runs at every start.
//
// This definition is linked into the provider as an object of its own, so
// the linker never takes the library's: what follows registers only what a
// server channel of ours goes through, and the client side of gRPC is left
// out of the executable (the provider opens no gRPC channel). CMake links
// it only against the gRPC version whose registry this was written from
// (MQ_GRPC_SERVER_CORE); any other version keeps gRPC's own.
//
// The configuration's builder is gRPC's internal type, whose header gRPC
// does not install. Every function here takes it by pointer only, so it is
// declared incomplete: the symbols are gRPC's own names for these functions.

namespace grpc_core {

class CoreConfiguration {
 public:
  class Builder;
};

// Channel arguments: every channel gets the resource quota and the event
// engine.
void RegisterResourceQuota(CoreConfiguration::Builder* builder);
// The TLS handshake of AutoMTLS.
void SecurityRegisterHandshakerFactories(CoreConfiguration::Builder* builder);
// A server channel's filters: connection age and idle limits, HTTP/2 request checks and compression, call deadlines,
// the message size limits the server sets, the peer's authentication, and the connected transport with the server's
// own top filter.
void RegisterChannelIdleFilters(CoreConfiguration::Builder* builder);
void RegisterHttpFilters(CoreConfiguration::Builder* builder);
void RegisterDeadlineFilter(CoreConfiguration::Builder* builder);
void RegisterMessageSizeFilter(CoreConfiguration::Builder* builder);
void RegisterSecurityFilters(CoreConfiguration::Builder* builder);
void RegisterBuiltins(CoreConfiguration::Builder* builder);

// What grpc_init calls.
void BuildCoreConfiguration(CoreConfiguration::Builder* builder);

}  // namespace grpc_core

namespace grpc_event_engine::experimental {
void RegisterEventEngineChannelArgPreconditioning(grpc_core::CoreConfiguration::Builder* builder);
}  // namespace grpc_event_engine::experimental

namespace grpc_core {

void BuildCoreConfiguration(CoreConfiguration::Builder* builder) {
  grpc_event_engine::experimental::RegisterEventEngineChannelArgPreconditioning(builder);
  SecurityRegisterHandshakerFactories(builder);
  RegisterChannelIdleFilters(builder);
  RegisterHttpFilters(builder);
  RegisterDeadlineFilter(builder);
  RegisterMessageSizeFilter(builder);
  RegisterResourceQuota(builder);
  // In gRPC's own order: the security filters go last but for the built-in
  // stages, which keep their places at the ends of the stack.
  RegisterSecurityFilters(builder);
  RegisterBuiltins(builder);
}

}  // namespace grpc_core

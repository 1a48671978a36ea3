#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace glimmora {

// The one local event server of the operator application, on its own thread, made on first
// use and ended with the application object. The live wall window never asks for it.
ServerThread& eventServerThread();

// The operator's gateway credential, living on the application's thread, where the settings
// dialog stores and removes the key.
std::shared_ptr<KeychainCredentialProvider> operatorCredentialProvider();

// Attaches the gateway client made from the settings (or none) to the server, on the server's
// thread, reading the operator's credential across threads. Returns why no client was
// attached, or an empty text.
QCoro::Task<QString> attachOperatorAiGateway(AiGatewaySettings settings);

} // namespace glimmora

#pragma once

namespace glimmora {

// Registers the images compiled into glimmora_ui. A static library's resources
// are not registered by themselves; Theme::apply calls this too. Safe to repeat.
void initUiResources();

} // namespace glimmora

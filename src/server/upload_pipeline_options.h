#pragma once

namespace glimmora {

// How the upload pipeline is built; the product uses the defaults.
struct UploadPipelineOptions {
    // Holds every owned submission this long before it is written; lets tests show what a
    // duplicate sees while the first copy is slow.
    int writeDelayMs = 0;
};

} // namespace glimmora

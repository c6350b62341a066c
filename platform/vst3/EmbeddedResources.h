// Files embedded into the module at build time (sorvane_embed_resources),
// looked up by name and type; both compared without letter case.
#pragma once

#include <cstddef>
#include <string_view>

namespace sorvane {

struct EmbeddedResource {
    const char* name;
    const char* type;
    const unsigned char* data; // followed by one NUL byte, not counted in size
    size_t size;

    std::string_view text() const { return {reinterpret_cast<const char*>(data), size}; }
};

class EmbeddedResources {
public:
    // Null when no resource has that name and type.
    static const EmbeddedResource* find(std::string_view name, std::string_view type);

    // Each generated table registers itself once at load time.
    struct Registrar {
        Registrar(const EmbeddedResource* table, size_t count);
        const EmbeddedResource* table;
        size_t count;
        const Registrar* next;
    };
};

} // namespace sorvane

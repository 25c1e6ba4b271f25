#pragma once
// GL objects whose owners died: deleted by the renderer at the start of its next frame, on the
// thread and context that made them (destructors may run anywhere, even with no context).
#include <cstdint>
#include <vector>

namespace fr {

struct GpuTrash {
    struct Item {
        uint32_t name;
        uint32_t context; ///< context generation; names of a lost context are simply forgotten
    };
    static std::vector<Item>& Textures() {
        static auto* v = new std::vector<Item>; // never destroyed: owners may die during exit
        return *v;
    }
    static std::vector<Item>& Buffers() {
        static auto* v = new std::vector<Item>; // never destroyed: owners may die during exit
        return *v;
    }
    static std::vector<Item>& VertexArrays() {
        static auto* v = new std::vector<Item>; // never destroyed: owners may die during exit
        return *v;
    }
};

} // namespace fr

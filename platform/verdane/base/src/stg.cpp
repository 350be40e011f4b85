// Storage areas and the plain allocations of the base services.
#include "stg.h"

#include "internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Hands out memory from areas, each a list of blocks from which allocations are cut one after
// another. Single allocations are not returned: stg_free_area empties an area but leaves it
// usable, and stg_delete_area ends it. area_alloc does the work for both stg_alloc and
// stg_area_strdup, while stg_malloc, stg_strdup and stg_free use the plain heap. Areas hold no
// lock, so threads sharing one must take turns.
#define VDBASE_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VDBASE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VDBASE_POISON(p, n) ((void)(p), (void)(n))
#define VDBASE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t kDefaultBlock = 4096;

struct Block {
    Block* next;
    size_t size;  // usable bytes after the header
    size_t used;
    // Start of the usable bytes, which run on past the declared length; aligned so that offsets in
    // multiples of kAlign suit any ordinary type.
    alignas(kAlign) unsigned char data[1];
};

constexpr size_t kHeader = offsetof(Block, data);

// Relies on kAlign being a power of two: with 16, 17 becomes 32. Sizes near SIZE_MAX wrap to a
// small result, which callers detect by comparing it with the input.
size_t round_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

Block* new_block(size_t size) {
    if (size > SIZE_MAX - kHeader) return nullptr;
    void* mem = std::malloc(kHeader + size);
    if (!mem) return nullptr;
    auto* b = static_cast<Block*>(mem);
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    VDBASE_POISON(b->data, size);
    return b;
}

}  // namespace

struct stg_area {
    size_t block_size;
    Block* blocks;  // newest first
};

extern "C" {

stg_area_t stg_create_area(size_t size) {
    if (vdbase::enter("verdane.stg.create_area")) return nullptr;
    size_t block = round_up(size ? size : kDefaultBlock);
    if (block < size) return nullptr;
    auto* area = static_cast<stg_area*>(std::malloc(sizeof(stg_area)));
    if (!area) return nullptr;
    area->block_size = block;
    area->blocks = new_block(block);
    if (!area->blocks) {
        std::free(area);
        return nullptr;
    }
    return area;
}

}  // extern "C"

static void free_blocks(Block* b) {
    while (b) {
        Block* next = b->next;
        VDBASE_UNPOISON(b->data, b->size);
        std::free(b);
        b = next;
    }
}

extern "C" {

void stg_delete_area(stg_area_t* area) {
    if (vdbase::enter("verdane.stg.delete_area")) return;
    if (!area || !*area) return;
    free_blocks((*area)->blocks);
    std::free(*area);
    *area = nullptr;
}

}  // extern "C"

void* vdbase::area_alloc(stg_area_t area, size_t size) {
    if (!area) return nullptr;
    size_t need = round_up(size ? size : 1);
    if (need < size) return nullptr;
    Block* b = area->blocks;
    if (!b || b->size - b->used < need) {
        // Big requests get a block of their own behind the current one, so
        // the rest of the current block stays in use.
        Block* fresh = new_block(need > area->block_size ? need : area->block_size);
        if (!fresh) return nullptr;
        if (b && need > area->block_size) {
            fresh->next = b->next;
            b->next = fresh;
        } else {
            fresh->next = b;
            area->blocks = fresh;
        }
        b = fresh;
    }
    void* p = b->data + b->used;
    b->used += need;
    VDBASE_UNPOISON(p, size ? size : 1);
    return p;
}

extern "C" {

void* stg_alloc(stg_area_t area, size_t size) {
    if (vdbase::enter("verdane.stg.alloc")) return nullptr;
    return vdbase::area_alloc(area, size);
}

void stg_free_area(stg_area_t area, int keep) {
    if (vdbase::enter("verdane.stg.free_area")) return;
    if (!area) return;
    Block* last = area->blocks;
    Block* before = nullptr;
    while (last && last->next) {
        before = last;
        last = last->next;
    }
    // The oldest block is the first one made, of the area's own size.
    if (keep && last && last->size == area->block_size) {
        if (before) before->next = nullptr;
        free_blocks(last == area->blocks ? nullptr : area->blocks);
        last->used = 0;
        VDBASE_POISON(last->data, last->size);
        area->blocks = last;
    } else {
        free_blocks(area->blocks);
        area->blocks = nullptr;
    }
}

char* stg_area_strdup(stg_area_t area, const char* text) {
    if (vdbase::enter("verdane.stg.area_strdup")) return nullptr;
    if (!area || !text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(vdbase::area_alloc(area, n));
    if (p) std::memcpy(p, text, n);
    return p;
}

void* stg_malloc(size_t size) {
    if (vdbase::enter("verdane.stg.malloc")) return nullptr;
    return std::malloc(size ? size : 1);
}

char* stg_strdup(const char* text) {
    if (vdbase::enter("verdane.stg.strdup")) return nullptr;
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    auto* p = static_cast<char*>(std::malloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

void stg_free(void* p) {
    vdbase::enter("verdane.stg.free");
    std::free(p);
}

}  // extern "C"

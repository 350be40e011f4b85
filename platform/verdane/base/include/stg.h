/* Storage areas: a list of blocks from which allocations are made and which
 * is freed at once, plus plain heap allocations of the base services. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct stg_area* stg_area_t;

/* A new area whose blocks hold `size` bytes (0: a default of 4096); an
 * allocation larger than a block gets a block of its own. Null on failure. */
stg_area_t stg_create_area(size_t size);

/* Frees the area and everything allocated in it, and sets *area to null.
 * Null area or handle: nothing. */
void stg_delete_area(stg_area_t* area);

/* `size` bytes in the area, aligned for any type, valid until the area is
 * emptied or deleted. A size of 0 gives a unique minimal allocation. Null
 * for a null area or when memory runs out. */
void* stg_alloc(stg_area_t area, size_t size);

/* Empties the area: every allocation made in it ends, the area stays usable.
 * keep non-zero keeps the first block for reuse, 0 gives all blocks back.
 * Null area: nothing. */
void stg_free_area(stg_area_t area, int keep);

/* A copy of the text in the area; null for a null text or area. */
char* stg_area_strdup(stg_area_t area, const char* text);

/* Heap allocations, released with stg_free. Null on failure (and for a null
 * text). */
void* stg_malloc(size_t size);
char* stg_strdup(const char* text);
void stg_free(void* p);

#ifdef __cplusplus
}
#endif

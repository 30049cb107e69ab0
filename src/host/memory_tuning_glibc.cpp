#include "host/memory_tuning.h"

#include <malloc.h>

namespace kivo {

void TuneMemoryAllocator() {
  // A fixed threshold also stops glibc from raising it after the first large free, which is what
  // lets freed replies pile up in the per-thread heaps.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

}  // namespace kivo

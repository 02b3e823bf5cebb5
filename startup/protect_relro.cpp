// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// A dynamic loader relocates a program and then makes its relocated read-only data (the
// GNU_RELRO segment: .init_array, .data.rel.ro, the GOT) read-only, so that a stray write
// cannot redirect a pointer held there. musl's start-up of a static PIE relocates the program
// itself but leaves that segment writable; this finishes the job before main, with the one
// mprotect a loader would make. Linked into the musl build only: glibc's start-up does it.
#include <link.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

// The ELF header, at the program's load address: a PIE is linked at address 0.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((visibility("hidden")));

namespace {

__attribute__((constructor)) void ProtectRelro() {
  uintptr_t base = reinterpret_cast<uintptr_t>(&__ehdr_start);
  const ElfW(Phdr)* headers = reinterpret_cast<const ElfW(Phdr)*>(base + __ehdr_start.e_phoff);
  uintptr_t page_mask = ~(static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
  for (ElfW(Half) i = 0; i < __ehdr_start.e_phnum; i++) {
    if (headers[i].p_type != PT_GNU_RELRO) continue;
    // Whole pages only, as a loader does: the linker pads the segment to end on a page.
    uintptr_t start = (base + headers[i].p_vaddr) & page_mask;
    uintptr_t end = (base + headers[i].p_vaddr + headers[i].p_memsz) & page_mask;
    if (end > start) mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ);
  }
}

}  // namespace

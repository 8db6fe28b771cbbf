// The export writer's buffers, and the reading of an export file back in,
// hand no unwiped plaintext back to the heap, even when an item is longer
// than the room they start with. Every block the
// program frees while a watch is armed is searched for a marker text the
// exported item holds in clear; a buffer that grows without wiping frees its
// old block with the item's first texts still in it.

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "vault/transfer/export.h"
#include "vault/transfer/import.h"

namespace {

struct FreedBlocks {
  static inline bool armed = false;
  static inline const char* marker = nullptr;
  static inline std::size_t marker_size = 0;
  static inline std::size_t holding_marker = 0;

  static void look(void* p) noexcept {
    if (!armed || p == nullptr) return;
    const std::size_t size = malloc_usable_size(p);
    if (memmem(p, size, marker, marker_size) != nullptr) ++holding_marker;
  }
};

}  // namespace

// The program's own operator new and delete: malloc and free, with each
// freed block looked at first. Kept out of line, so the compiler never sees
// free() meet a pointer from new.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
  FreedBlocks::look(p);
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
// Every other form too, so no block is taken from one allocator and handed
// back to another (the standard library's temporary buffers use the nothrow
// form and free with the plain delete).
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
  const auto alignment = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  const auto alignment = static_cast<std::size_t>(align);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, align, tag);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { ::operator delete(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ::operator delete(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ::operator delete(p);
}

namespace tessary::vault {
namespace {

constexpr std::string_view kMarker = "marcador-de-texto-aberto-7f3a9c";

// The marker is made on the heap before the watch is armed, so the text the
// test itself keeps is never what is found.
crypto::SecretText marked(std::string_view before) {
  crypto::SecretText text(before);
  text.append(kMarker);
  return text;
}

// A login whose name and password hold the marker, with a note and custom
// fields of the given sizes.
store::OpenedCipherData marked_login(std::size_t note_bytes, int fields) {
  store::OpenedCipherData data;
  data.type = 1;
  data.name = marked("Conta ");
  data.notes = crypto::SecretText(std::string(note_bytes, 'n'));
  for (int i = 0; i < fields; ++i) {
    data.fields.push_back({marked("Campo "), marked("Valor "), 0, std::nullopt});
  }
  data.login = store::OpenedLoginData{};
  data.login->username = marked("usuario ");
  data.login->password = marked("senha ");
  data.login->uris.push_back({marked("https://exemplo.com.br/"), std::nullopt});
  return data;
}

TEST(ExportWriterWipe, ARowPastItsBufferLeavesNoPlaintextInFreedBlocks) {
  struct Case {
    const char* what;
    ExportFormat format;
    std::size_t note_bytes;
    int fields;
  };
  const Case cases[] = {
      {"a note past the row buffer, plain JSON", ExportFormat::json, 200 * 1024, 1},
      {"a note past the row buffer, compact JSON", ExportFormat::compact_json, 200 * 1024, 1},
      {"a note past the row buffer, CSV", ExportFormat::csv, 200 * 1024, 1},
      {"many custom fields in one CSV cell", ExportFormat::csv, 10, 400},
      {"a short item", ExportFormat::json, 10, 2},
  };
  FreedBlocks::marker = kMarker.data();
  FreedBlocks::marker_size = kMarker.size();
  for (const auto& c : cases) {
    const store::OpenedCipherData data = marked_login(c.note_bytes, c.fields);
    std::size_t written = 0;
    FreedBlocks::holding_marker = 0;
    FreedBlocks::armed = true;
    {
      ExportWriter writer(c.format, {});
      writer.add(data, ExportPlace{"6f1c2a9e-0000-4000-8000-000000000010", std::nullopt, std::nullopt});
      writer.add(data, ExportPlace{"6f1c2a9e-0000-4000-8000-000000000011", std::nullopt, std::nullopt});
      const ExportedFile file = writer.finish();
      written = file.text.size();
    }
    FreedBlocks::armed = false;
    EXPECT_GT(written, 2 * c.note_bytes) << c.what;
    EXPECT_EQ(FreedBlocks::holding_marker, 0u) << c.what;
  }
}

// Reading a plain export back: the reader's scratch and every text of the
// parsed document are wiped before their blocks go.
TEST(ExportWriterWipe, AnImportedFileLeavesNoPlaintextInFreedBlocks) {
  store::OpenedCipherData data = marked_login(200 * 1024, 3);
  // Escaped texts go through the reader's scratch: the name, then a note
  // whose long plain start makes the scratch grow and give back its block.
  data.name = marked("Conta\n");
  data.notes = crypto::SecretText(std::string(200 * 1024, 'n') + "\n");
  ExportWriter writer(ExportFormat::json, {});
  writer.add(data, ExportPlace{"6f1c2a9e-0000-4000-8000-000000000012", std::nullopt, std::nullopt});
  const ExportedFile file = writer.finish();
  FreedBlocks::marker = kMarker.data();
  FreedBlocks::marker_size = kMarker.size();
  FreedBlocks::holding_marker = 0;
  FreedBlocks::armed = true;
  std::size_t items = 0;
  {
    const auto imported = import_file(file.text.view(), std::nullopt);
    items = imported ? imported->size() : 0;
  }
  FreedBlocks::armed = false;
  EXPECT_EQ(items, 1u);
  EXPECT_EQ(FreedBlocks::holding_marker, 0u);
}

}  // namespace
}  // namespace tessary::vault

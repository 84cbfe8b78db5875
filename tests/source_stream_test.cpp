/*
 * Reads a BodySource through the GInputStream that newSourceStream makes of it, with asynchronous
 * reads on a GLib main loop. A real file and a counting source supply the data. The counting
 * source can claim to be in memory or not, so cancelling and failing are tested for both answers.
 * In EngineRead a finished read starts the next one until the end or an error stops the loop.
 */
#include "platform/source_stream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "services/file_service.hpp"
#include "test_folder.hpp"

using snipwell::BodySource;
using snipwell::platform::adoptGObject;
using snipwell::platform::newSourceStream;

namespace {

// Counts the pieces the source was asked for.
class CountingSource final : public BodySource {
 public:
  CountingSource(std::size_t size, bool inMemory) : size_(size), inMemory_(inMemory) {}
  std::uint64_t size() const override { return size_; }
  bool readsWithoutWaiting() const override { return inMemory_; }
  std::size_t read(std::span<std::uint8_t> into) override {
    ++reads;
    const std::size_t count = std::min(into.size(), size_ - given_);
    std::fill_n(into.begin(), count, static_cast<std::uint8_t>('a' + reads % 26));
    given_ += count;
    // Thrown after counting, so the failing read is included in reads. With failAfter at 2 the
    // first piece gets through and the second read throws; 0 turns failing off.
    if (failAfter > 0 && reads >= failAfter) throw std::runtime_error("the disk went away");
    return count;
  }
  // Atomic, so the count stays valid even if the stream calls read on a thread other than the
  // test's.
  std::atomic<int> reads = 0;
  int failAfter = 0;

 private:
  std::size_t size_;
  std::size_t given_ = 0;
  bool inMemory_;
};

// Reads the stream the way the web engine does: 8 KiB at a time, each read started from the
// callback of the last, on a main loop. `cancelAfter` pieces in, the cancellable is cancelled.
struct EngineRead {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GCancellable* cancellable = g_cancellable_new();
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(8192);
  std::vector<std::uint8_t> received;
  int pieces = 0;
  // The count of pieces is compared after it has risen to at least 1, so -1 means the read is not
  // cancelled.
  int cancelAfter = -1;
  std::string error;

  ~EngineRead() {
    g_object_unref(cancellable);
    g_main_loop_unref(loop);
  }

  static void pieceRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<EngineRead*>(data);
    GError* error = nullptr;
    const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    // The message is copied before the error is cleared, which frees it. A failed read also
    // returns -1, so the branch below then ends the loop.
    if (error != nullptr) {
      read->error = error->message;
      g_clear_error(&error);
    }
    // Zero is the end of the stream and a negative count a failure. Both must quit the loop, or
    // run would not return.
    if (got <= 0) {
      g_main_loop_quit(read->loop);
      return;
    }
    read->received.insert(read->received.end(), read->buffer.begin(), read->buffer.begin() + got);
    // Cancelling comes before the next read is started, so that read meets an already cancelled
    // cancellable and has to fail without reaching the source.
    if (++read->pieces == read->cancelAfter) g_cancellable_cancel(read->cancellable);
    read->next(G_INPUT_STREAM(source));
  }

  void next(GInputStream* stream) {
    // GLib writes into buffer and keeps the bare this pointer until the callback, so the object
    // must stay in place until run returns. One read at a time is pending, as a GInputStream
    // requires.
    g_input_stream_read_async(stream, buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, cancellable, pieceRead, this);
  }

  void run(GInputStream* stream) {
    next(stream);
    g_main_loop_run(loop);
  }
};

TEST(SourceStream, GivesTheWholeBodyFromMemoryAndFromTheDisk) {
  TestFolder folder;
  std::string content(3'000'000, '\0');
  // Because 31 is odd, a byte value comes back only after 256 positions, so content shifted by
  // fewer bytes would not compare equal.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31);
  writeText(folder / "photo.jpg", content);
  auto stream = adoptGObject(newSourceStream(snipwell::openForReading(folder / "photo.jpg")));
  EngineRead fromDisk;
  fromDisk.run(stream.get());
  EXPECT_EQ(fromDisk.error, "");
  EXPECT_EQ(std::string(fromDisk.received.begin(), fromDisk.received.end()), content);

  auto memory = std::make_shared<CountingSource>(100'000, true);
  auto memoryStream = adoptGObject(newSourceStream(memory));
  EngineRead fromMemory;
  fromMemory.run(memoryStream.get());
  EXPECT_EQ(fromMemory.received.size(), 100'000u);
  // Twelve pieces of 8192 make 98,304 bytes and a thirteenth brings the remaining 1,696. The
  // closing read of zero bytes is not counted.
  EXPECT_EQ(fromMemory.pieces, 13);
}

TEST(SourceStream, StopsAskingTheSourceOnceCancelled) {
  for (bool inMemory : {true, false}) {
    // Far more than the three pieces of 8 KiB read before cancelling, so the source cannot run out
    // first.
    auto source = std::make_shared<CountingSource>(10'000'000, inMemory);
    auto stream = adoptGObject(newSourceStream(source));
    EngineRead read;
    read.cancelAfter = 3;
    read.run(stream.get());
    EXPECT_EQ(source->reads, 3) << "in memory: " << inMemory;
    EXPECT_NE(read.error.find("cancel"), std::string::npos) << read.error;
  }
}

TEST(SourceStream, PassesOnAFailureOfTheSource) {
  for (bool inMemory : {true, false}) {
    auto source = std::make_shared<CountingSource>(100'000, inMemory);
    source->failAfter = 2;
    auto stream = adoptGObject(newSourceStream(source));
    EngineRead read;
    read.run(stream.get());
    EXPECT_EQ(read.error, "the disk went away") << "in memory: " << inMemory;
    // The piece before the failure still arrives; the error belongs to the second read.
    EXPECT_EQ(read.pieces, 1);
  }
}

}  // namespace

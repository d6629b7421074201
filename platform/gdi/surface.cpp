/*
 * Creates and holds the pixel image behind a surface: a 32-bit RGB QImage kept within fixed size
 * bounds, filled with one colour, and placed on huge-page-aligned memory when it is large. Every
 * member that reads or writes the image or the dirty area takes the Impl mutex. The dirty callback
 * runs under its own mutex, and only after the image lock is released. Changes are recorded
 * through MarkDirtyLocked, whose true result (clean turned dirty) is the cue to call NotifyDirty.
 * TakeDirty and TakeImage hand the dirty area over and clear it.
 */
#include "platform/gdi/surface.h"

#include "platform/gdi/surface_impl.h"
#include "platform/gdi/surface_qt.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdlib>

#include <sys/mman.h>

namespace gdi {

namespace {

// The product is computed in 64 bits so 16384 × 16384 cannot overflow int. For example, 16384 ×
// 4096 = 2^26 passes, while 16384 × 4097 fails.
bool SizeInBounds(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide &&
         static_cast<int64_t>(width) * height <= kMaxSurfacePixels;
}

// 96 dots per inch.
constexpr int kDotsPerMeter = 3780;

// Large images are read and written a column at a time (the colour wipe
// inverts a few columns of a line four hundred rows high), one page per row:
// every row costs a walk of the page tables, which a busy cache makes slow.
// Their pixels are laid on huge-page boundaries and asked to be backed by
// huge pages, so that a column crosses a few pages instead of hundreds.
constexpr qsizetype kHugePage = qsizetype{2} << 20;

// Returns a null image, leaving the caller to allocate normally, when the picture is under two
// huge pages or the aligned allocation fails. For example, 1024 × 1024 is exactly 4 MiB and
// qualifies, while 1000 × 1000 (4,000,000 bytes) does not.
QImage ImageOnHugePages(int32_t width, int32_t height) {
  const qsizetype bytesPerLine = qsizetype{width} * 4;
  const qsizetype bytes = bytesPerLine * height;
  if (bytes < 2 * kHugePage)
    return QImage();
  // Rounds up to whole huge pages so the advised range matches the allocation; 5,000,000 bytes
  // become 3 pages, 6,291,456 bytes.
  const qsizetype size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  void* pixels = nullptr;
  if (posix_memalign(&pixels, kHugePage, static_cast<size_t>(size)) != 0)
    return QImage();
  // This is advice only: the result is not checked, and the image works the same on ordinary
  // pages.
  madvise(pixels, static_cast<size_t>(size), MADV_HUGEPAGE);
  // The cleanup function releases the buffer with free, matching posix_memalign, when Qt destroys
  // the image data.
  QImage image(
      static_cast<uchar*>(pixels), width, height, bytesPerLine, QImage::Format_RGB32,
      [](void* p) { free(p); }, pixels);
  // When Qt refuses the buffer, the memory is released here.
  if (image.isNull())
    free(pixels);
  return image;
}

QImage NewImage(int32_t width, int32_t height, Colour fill) {
  // If the huge-page attempt gives a null image, Qt allocates instead; that can fail too, and
  // callers treat a null image as failure.
  QImage image = ImageOnHugePages(width, height);
  if (image.isNull())
    image = QImage(width, height, QImage::Format_RGB32);
  if (image.isNull())
    return image;
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  // PixelOf sets the alpha byte to 0xFF, keeping the rule every stored pixel follows.
  image.fill(detail::PixelOf(fill));
  return image;
}

} // namespace

// Clips to the image first, so an area wholly outside returns false. When the flag is clear, dirty
// is replaced rather than united, so a rectangle already taken is not merged back. Example: on a
// clean 100×100 surface, {-5,-5,10,10} gives dirty {0,0,10,10} and true; a repeat returns false.
bool Surface::Impl::MarkDirtyLocked(const Rect& area, bool drawing) {
  const Rect bounds{0, 0, image.width(), image.height()};
  const Rect r = Intersect(area, bounds);
  if (r.IsEmpty())
    return false;
  if (drawing)
    drawn = drawn ? Union(*drawn, r) : r;
  const bool wasClean = !dirtyFlag;
  dirty = dirtyFlag ? Union(dirty, r) : r;
  dirtyFlag = true;
  return wasClean;
}

// SetDirtyCallback takes the same callbackMutex, so once it returns a replaced callback is not
// running.
void Surface::Impl::NotifyDirty() {
  std::lock_guard lock(callbackMutex);
  if (onDirty)
    onDirty();
}

Surface::Surface() : impl_(std::make_unique<Impl>()) {}
Surface::~Surface() = default;

std::shared_ptr<Surface> Surface::Create(int32_t width, int32_t height, Colour fill) {
  if (!SizeInBounds(width, height))
    return nullptr;
  // Uses new instead of make_shared because the constructor is private.
  std::shared_ptr<Surface> s(new Surface());
  s->impl_->image = NewImage(width, height, fill);
  if (s->impl_->image.isNull())
    return nullptr;
  return s;
}

// Each pixel goes through PixelColour, so a bitmap of any depth ends as 32-bit pixels; the new
// surface is not marked dirty.
std::shared_ptr<Surface> Surface::FromDib(const DibView& dib) {
  if (!dib.IsValid())
    return nullptr;
  auto s = Create(dib.Width(), dib.Height());
  if (!s)
    return nullptr;
  QImage& image = s->impl_->image;
  for (int32_t y = 0; y < dib.Height(); ++y) {
    uint32_t* row = detail::RowOf(image, y);
    for (int32_t x = 0; x < dib.Width(); ++x)
      row[x] = detail::PixelOf(dib.PixelColour(x, y));
  }
  return s;
}

int32_t Surface::Width() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->image.width();
}

int32_t Surface::Height() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->image.height();
}

Size Surface::Dimensions() const {
  std::lock_guard lock(impl_->mutex);
  return Size{impl_->image.width(), impl_->image.height()};
}

bool Surface::Resize(int32_t width, int32_t height, Colour fill) {
  if (!SizeInBounds(width, height))
    return false;
  // The new image is built outside the lock, so a failed allocation leaves the surface untouched.
  QImage next = NewImage(width, height, fill);
  if (next.isNull())
    return false;
  bool notify = false;
  {
    std::lock_guard lock(impl_->mutex);
    const QImage& old = impl_->image;
    // Copies the overlap only: shrinking 100×80 to 60×90 copies 60 columns of 80 rows, and rows 80
    // to 89 keep the fill.
    const int w = std::min(width, old.width());
    const int h = std::min(height, old.height());
    for (int y = 0; y < h; ++y)
      std::copy_n(detail::RowOf(old, y), w, detail::RowOf(next, y));
    impl_->image = std::move(next);
    // Clearing the flag makes the next call replace a dirty area that may lie outside the new
    // size, and return true so the owner is told.
    impl_->dirtyFlag = false;
    if (impl_->drawn) {
      const Rect kept = Intersect(*impl_->drawn, Rect{0, 0, width, height});
      impl_->drawn = kept.IsEmpty() ? std::nullopt : std::optional<Rect>(kept);
    }
    notify = impl_->MarkDirtyLocked(Rect{0, 0, width, height}, false);
  }
  // The owner is told after the image lock is released.
  if (notify)
    impl_->NotifyDirty();
  return true;
}

Colour Surface::Pixel(int32_t x, int32_t y) const {
  std::lock_guard lock(impl_->mutex);
  const QImage& image = impl_->image;
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
    return kInvalidColour;
  return detail::ColourOfPixel(detail::RowOf(image, y)[x]);
}

std::vector<Colour> Surface::CopyPixels() const {
  // The size and the pixels are read under separate locks; a resize in between leaves
  // kInvalidColour where the old size exceeds the new image.
  const Size size = Dimensions();
  return CopyPixels(Rect{0, 0, size.cx, size.cy});
}

std::vector<Colour> Surface::CopyPixels(const Rect& area) const {
  if (area.IsEmpty())
    return {};
  // Allocated before locking and pre-filled, so outside parts read invalid: area {-1,0,2,1} gives
  // invalid, then pixels (0,0) and (1,0).
  std::vector<Colour> out(static_cast<size_t>(area.Width()) * area.Height(), kInvalidColour);
  std::lock_guard lock(impl_->mutex);
  const QImage& image = impl_->image;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    if (y < 0 || y >= image.height())
      continue;
    const uint32_t* row = detail::RowOf(image, y);
    Colour* dst = out.data() + static_cast<size_t>(y - area.top) * area.Width();
    for (int32_t x = area.left; x < area.right; ++x)
      if (x >= 0 && x < image.width())
        dst[x - area.left] = detail::ColourOfPixel(row[x]);
  }
  return out;
}

void Surface::SetDirtyCallback(std::function<void()> callback) {
  std::lock_guard lock(impl_->callbackMutex);
  impl_->onDirty = std::move(callback);
}

std::optional<Rect> Surface::TakeDirty() {
  return TakeDirty(nullptr);
}

std::optional<Rect> Surface::TakeDirty(std::optional<Rect>* drawn) {
  std::lock_guard lock(impl_->mutex);
  // The drawn area is reported and cleared even when the surface is clean.
  if (drawn)
    *drawn = impl_->drawn;
  impl_->drawn.reset();
  if (!impl_->dirtyFlag)
    return std::nullopt;
  impl_->dirtyFlag = false;
  return impl_->dirty;
}

bool Surface::IsDirty() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->dirtyFlag;
}

void Surface::SetVisible(bool visible) {
  impl_->visible = visible;
}
bool Surface::IsVisible() const {
  return impl_->visible;
}
void Surface::Close() {
  // Taking the lock waits for a drawing in progress; none starts afterwards.
  std::lock_guard lock(impl_->mutex);
  impl_->closed = true;
}
bool Surface::IsClosed() const {
  return impl_->closed;
}

bool Surface::SavePng(const std::string& path) const {
  // The copy is taken under the lock, and encoding runs without it. QSaveFile discards its
  // temporary on an early return and replaces the target only on commit.
  const QImage copy = CopyImage(*this);
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (!copy.save(&file, "PNG"))
    return false;
  return file.commit();
}

bool Surface::DumpIfEnabled(std::string_view name) const {
  const char* dir = std::getenv(kDumpDirVariable);
  // An unset or empty variable, or an empty name, returns false before anything is written.
  if (!dir || !*dir || name.empty())
    return false;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  // A name is one file name: separators would leave the folder.
  std::string safe(name);
  for (char& c : safe)
    if (c == '/' || c == '\\')
      c = '_';
  return SavePng(std::string(dir) + "/" + safe + ".png");
}

QImage CopyImage(const Surface& surface) {
  std::lock_guard lock(surface.Internals().mutex);
  // copy() is deep, so the result shares no data with the live image.
  return surface.Internals().image.copy();
}

// Clears the dirty flag and copies the pixels under one lock, so no drawing falls between them;
// the drawn area is left alone.
QImage TakeImage(Surface& surface, std::optional<Rect>* dirty) {
  Surface::Impl& impl = surface.Internals();
  std::lock_guard lock(impl.mutex);
  if (dirty) {
    *dirty = impl.dirtyFlag ? std::optional<Rect>(impl.dirty) : std::nullopt;
    impl.dirtyFlag = false;
  }
  return impl.image.copy();
}

} // namespace gdi

/*
 * Reads the header of a JPEG file or decodes it into rows of blue, green and red bytes through
 * libjpeg. Both readers open the file with File, fill a Job and hand it to Run, which does the
 * decoder work and reports by number; they turn that number into a bool and a reason. A decoder
 * error jumps from OnError back into Run, so buffers and the file are owned by the readers and
 * reached through Job.
 */
#include "Picture.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "Paths.h"

namespace {

// The decoder's error handler: keeps the message and jumps back instead of exiting.
struct ErrorManager {
  // Must stay the first member: libjpeg knows only this part, and OnError casts its address back
  // to the whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // libjpeg requires that error_exit does not return; the jump lands in the setjmp of Run, which
  // then sees 1.
  std::longjmp(err->jump, 1);
}

void OnMessage(j_common_ptr) {}  // warnings of damaged data are not shown

class File {
public:
  explicit File(const std::string& path) : f_(std::fopen(fw::NativePath(path).c_str(), "rb")) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return f_; }

private:
  std::FILE* f_;
};

bool Fail(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
  return false;
}

// Everything that can jump lives in here; no object with a destructor is created between
// the setjmp and the decoder calls. out is allocated by the caller's size checks first.
enum class Step { header, decode };

// Carries the request into Run and the results out. It lives in the caller's frame, so fields set
// before a longjmp keep their values, which changed locals of Run need not.
struct Job {
  const std::string* path;
  std::FILE* file;
  int width = 0, height = 0, channels = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool adobe = false;
  JpegPicture* picture = nullptr;
  std::vector<std::uint8_t>* row = nullptr;  // CMYK rows before conversion
  char message[JMSG_LENGTH_MAX] = {};
};

// 0 done, 1 decoder error (message set), 2 unsupported (message set), 3 too large.
int Run(Job& job, bool decode) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  // The overrides come after jpeg_std_error, which fills the table with defaults, among them an
  // error_exit that ends the process.
  err.pub.error_exit = OnError;
  err.pub.output_message = OnMessage;
  err.message[0] = '\0';
  // Set before the decoder object is created, since creating it can already raise an error. The
  // message is copied because err ends with this function.
  if (setjmp(err.jump)) {
    std::memcpy(job.message, err.message, sizeof job.message);
    jpeg_destroy_decompress(&cinfo);
    return 1;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, job.file);
  jpeg_read_header(&cinfo, TRUE);
  job.width = static_cast<int>(cinfo.image_width);
  job.height = static_cast<int>(cinfo.image_height);
  job.channels = cinfo.num_components;
  job.space = cinfo.jpeg_color_space;
  job.adobe = cinfo.saw_Adobe_marker;
  if (!decode) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  bool cmyk = false;
  // libjpeg converts grey, YCbCr and RGB to BGR itself but not CMYK or YCCK, so those come out as
  // CMYK and are converted in the row loop.
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: cinfo.out_color_space = JCS_EXT_BGR; break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      std::snprintf(job.message, sizeof job.message, "unsupported colour space %d",
                    static_cast<int>(cinfo.jpeg_color_space));
      jpeg_destroy_decompress(&cinfo);
      return 2;
  }
  JpegPicture& pic = *job.picture;
  // Width 5 needs 15 bytes: 15 + 3 = 18, and clearing the two low bits gives 16.
  const std::size_t stride = (static_cast<std::size_t>(job.width) * 3 + 3) & ~std::size_t{3};
  // 10000 x 9000 needs 270,000,000 bytes and is refused; 10000 x 8000 with 240,000,000 passes. The
  // size is already in job, so the caller can name it.
  if (job.width <= 0 || job.height <= 0 ||
      stride * static_cast<std::size_t>(job.height) > kMaxPictureBytes) {
    jpeg_destroy_decompress(&cinfo);
    return 3;
  }
  // Allocation happens before decoding starts; a failure to allocate throws out of here
  // before any jump could skip it.
  pic.width = job.width;
  pic.height = job.height;
  pic.stride = static_cast<int>(stride);
  pic.bits.assign(stride * static_cast<std::size_t>(job.height), 0);
  if (cmyk) job.row->assign(static_cast<std::size_t>(job.width) * 4, 0);

  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline, which also ends
    // the loop.
    std::uint8_t* dest = pic.bits.data() + stride * cinfo.output_scanline;
    if (!cmyk) {
      JSAMPROW rows[1] = {dest};
      jpeg_read_scanlines(&cinfo, rows, 1);
      continue;
    }
    JSAMPROW rows[1] = {job.row->data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    const std::uint8_t* s = job.row->data();
    for (int x = 0; x < job.width; ++x, s += 4, dest += 3) {
      // Adobe writes CMYK inverted; plain CMYK counts ink.
      int c = s[0], m = s[1], y = s[2], k = s[3];
      if (!job.adobe) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      // With 255 now meaning no ink, yellow takes away blue, magenta green and cyan red, each
      // darkened by black: y = 200 and k = 128 give 25600 / 255 = 100.
      dest[0] = static_cast<std::uint8_t>(y * k / 255);
      dest[1] = static_cast<std::uint8_t>(m * k / 255);
      dest[2] = static_cast<std::uint8_t>(c * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

}  // namespace

// Writes the outputs only on success and skips null ones. The size limit is not applied here, so
// the header of a picture that DecodeJpegFile refuses can still be read.
bool ReadJpegHeader(const std::string& path, int* width, int* height, int* channels,
                    std::string* reason) {
  File f(path);
  if (!f.get())
    return Fail(reason, "Cannot open the picture \"" + path + "\": " + std::strerror(errno));
  Job job;
  job.path = &path;
  job.file = f.get();
  if (Run(job, false) != 0)
    return Fail(reason, "\"" + path + "\" is no readable JPEG picture: " + job.message);
  if (width) *width = job.width;
  if (height) *height = job.height;
  if (channels) *channels = job.channels;
  return true;
}

// Clears picture first and again after a failure, since Run may have filled some rows before the
// error; a false result leaves an empty picture.
bool DecodeJpegFile(const std::string& path, JpegPicture& picture, std::string* reason) {
  picture = JpegPicture{};
  File f(path);
  if (!f.get())
    return Fail(reason, "Cannot open the picture \"" + path + "\": " + std::strerror(errno));
  std::vector<std::uint8_t> row;
  Job job;
  job.path = &path;
  job.file = f.get();
  job.picture = &picture;
  job.row = &row;
  int r = Run(job, true);
  if (r == 0) return true;
  picture = JpegPicture{};
  if (r == 3)
    return Fail(reason, "The picture \"" + path + "\" is too large (" + std::to_string(job.width) +
                            " x " + std::to_string(job.height) + ")");
  return Fail(reason, "\"" + path + "\" cannot be decoded: " + job.message);
}

std::pair<int, int> GetPictureSize(const std::string& path) {
  int w = 0, h = 0;
  if (!ReadJpegHeader(path, &w, &h, nullptr)) return {0, 0};
  return {w, h};
}

// Reading the game's X window: finding it, its title, closing it, and screenshots as PNG.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "xvfb_harness.h"

namespace {

// The property as bytes (format 8) or longs (format 32), empty when missing.
std::vector<unsigned char> ReadProperty(Display* display, Window window, const char* name,
                                        Atom type, int& format, unsigned long& items) {
  // The outputs are zeroed first, so a failed read leaves format 0 and items 0, which callers such
  // as FindProcessWindow reject with their format and count checks.
  Atom actualType = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  items = 0;
  format = 0;
  Atom property = XInternAtom(display, name, False);
  // Reads up to 4096 32-bit units from offset 0 without deleting the property; a failed request or
  // no returned data gives an empty vector.
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format,
                         &items, &after, &data) != Success ||
      !data) {
    return {};
  }
  // Xlib hands format-32 items back as C longs and format-16 items as shorts, so on a 64-bit build
  // one CARDINAL takes 8 bytes and a single PID reads as items 1, 8 bytes.
  size_t unit = format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long);
  // The bytes are copied out because the buffer belongs to Xlib and is freed on the next line.
  std::vector<unsigned char> bytes(data, data + items * unit);
  XFree(data);
  return bytes;
}

// Counts the zero bits below the lowest set bit, for example 8 for 0xFF00; a zero mask returns 0
// instead of looping.
int TrailingZeros(unsigned long mask) {
  int n = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++n;
  }
  return n;
}

std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // Isolates the field and scales it to 0..255 by its own maximum: with mask 0xF800 the top is 31,
  // so a field of 31 gives 255 and 16 gives 16*255/31 = 131. A zero mask gives 0.
  unsigned long value = (pixel & mask) >> TrailingZeros(mask);
  unsigned long top = mask >> TrailingZeros(mask);
  return top ? std::uint32_t(value * 255 / top) : 0;
}

}  // namespace

Window FindProcessWindow(Display* display, pid_t pid) {
  // XQueryTree lists the root's children in stacking order, bottom first.
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count; ++i) {
    int format = 0;
    unsigned long items = 0;
    std::vector<unsigned char> value =
        ReadProperty(display, children[i], "_NET_WM_PID", XA_CARDINAL, format, items);
    // Skips windows that do not carry exactly one 32-bit PID.
    if (format != 32 || items != 1) continue;
    long owner = 0;
    // Copies sizeof(long) bytes, the same unit ReadProperty used for format 32.
    std::memcpy(&owner, value.data(), sizeof owner);
    XWindowAttributes attributes;
    // Only viewable windows count, and because later children are higher in the stack, the last
    // match is the topmost.
    if (owner == pid && XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];  // the topmost one wins
    }
  }
  if (children) XFree(children);
  // Clears errors from windows that vanished mid-scan so they do not show up in a later TakeXError
  // check.
  TakeXError();  // a window that went away while we looked is simply not found
  return found;
}

std::string ReadWindowTitle(Display* display, Window window) {
  int format = 0;
  unsigned long items = 0;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::vector<unsigned char> bytes =
      ReadProperty(display, window, "_NET_WM_NAME", utf8, format, items);
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadWindowClass(Display* display, Window window) {
  XClassHint hint = {nullptr, nullptr};
  // Returns "" when WM_CLASS is unset; either part may still be null and reads as empty, so a
  // window with only a class gives "/class".
  if (!XGetClassHint(display, window, &hint)) return "";
  std::string text = std::string(hint.res_name ? hint.res_name : "") + "/" +
                     (hint.res_class ? hint.res_class : "");
  // Both strings are allocated by Xlib and freed after being copied into text.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return text;
}

bool ReadWindowGeometry(Display* display, Window window, int& x, int& y, int& width, int& height) {
  XWindowAttributes attributes;
  Window child = 0;
  if (!XGetWindowAttributes(display, window, &attributes) ||
      !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    // Clears the error a vanished window raised so it does not count against a later call.
    TakeXError();
    return false;
  }
  width = attributes.width;
  height = attributes.height;
  return true;
}

void SendCloseRequest(Display* display, Window window) {
  // Zero-initialised so the unused data slots are sent as 0.
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The delete-window atom goes in l[0] and the timestamp in l[1], the layout a WM_PROTOCOLS
  // client message uses.
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // XFlush only sends the event; callers must poll for the game's reaction.
  XFlush(display);
}

Window CreateOtherWindow(Display* display) {
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 64, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  XMapWindow(display, window);
  // XSync pushes the map request to the server first; the window is returned whether or not it
  // became viewable within 5 seconds.
  XSync(display, False);
  PollUntil(
      [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display, window, &attributes) &&
               attributes.map_state == IsViewable;
      },
      Millis(5000));
  return window;
}

Screenshot CaptureWindow(Display* display, Window window) {
  Screenshot shot;
  XWindowAttributes attributes;
  // A zero or unmapped window gives an empty Screenshot instead of letting XGetImage fail.
  if (!window || !XGetWindowAttributes(display, window, &attributes) ||
      attributes.map_state != IsViewable) {
    TakeXError();
    return shot;
  }
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap);
  // XSync makes any error from XGetImage reach the handler before TakeXError reads the flag.
  XSync(display, False);
  if (TakeXError() || !image) {
    if (image) XDestroyImage(image);
    return shot;
  }
  shot.width = image->width;
  shot.height = image->height;
  // Row-major storage, index y*width+x, the layout Screenshot::At reads.
  shot.pixels.resize(size_t(shot.width) * size_t(shot.height));
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      // Each channel is scaled by its mask and packed as 0xRRGGBB; on a 24-bit visual with masks
      // 0xFF0000, 0xFF00 and 0xFF the values pass through unchanged.
      shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] =
          Channel(pixel, image->red_mask) << 16 | Channel(pixel, image->green_mask) << 8 |
          Channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

std::string SaveArtifact(const Screenshot& shot, const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(HOOFSTORM_BINARY_DIR) / "e2e-artifacts";
  std::error_code failed;
  // The error is ignored here; if the folder is missing, the PNG write fails and "" is returned.
  std::filesystem::create_directories(folder, failed);
  std::string path = (folder / (name + ".png")).string();
  std::vector<unsigned char> rgb;
  rgb.reserve(shot.pixels.size() * 3);
  // Unpacks each 0xRRGGBB pixel into three bytes, the order PNG_FORMAT_RGB expects.
  for (std::uint32_t p : shot.pixels) {
    rgb.push_back((unsigned char)(p >> 16));
    rgb.push_back((unsigned char)(p >> 8));
    rgb.push_back((unsigned char)p);
  }
  // The simplified libpng API needs a zeroed png_image with its version set.
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(shot.width);
  image.height = png_uint_32(shot.height);
  image.format = PNG_FORMAT_RGB;
  // An empty screenshot returns "" before any write; the row stride is width*3 bytes with no
  // padding.
  if (shot.pixels.empty() ||
      !png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), shot.width * 3, nullptr)) {
    return "";
  }
  return path;
}

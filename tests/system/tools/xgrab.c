/* Writes what an X window shows as a binary PPM (P6), to see the picture a program presented in it.
   Usage: korvane_xgrab WINDOW-ID FILE (needs DISPLAY). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

/* The 8-bit value of the channel `mask` selects in `pixel`. */
static unsigned Channel(unsigned long pixel, unsigned long mask)
{
    /* A zero mask means the visual has no such channel, so the channel reads as 0 rather than the
       loop below searching for a set bit that is not there. */
    if (!mask)
        return 0;
    int shift = 0;
    /* Finds the mask's lowest set bit: a green mask of 0x00ff00 gives a shift of 8. */
    while (!((mask >> shift) & 1))
        ++shift;
    unsigned long bits = mask >> shift;
    unsigned long value = (pixel & mask) >> shift;
    /* Scales the channel's value to 0..255 against its largest value `bits`: a 5-bit channel
       reading 31 of 31 gives 255, and one reading 16 gives 16 * 255 / 31 = 131. */
    return (unsigned)(value * 255 / bits);
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: %s WINDOW-ID FILE\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display)
    {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    Window window = (Window)strtoul(argv[1], NULL, 0);
    XWindowAttributes attributes;
    /* A window that can't be queried, or whose width or height is zero or less, is reported as
       missing before any picture is read. */
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
    {
        fprintf(stderr, "%s: no such window\n", argv[0]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    if (!image)
    {
        fprintf(stderr, "%s: the window's picture can't be read\n", argv[0]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out)
    {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    /* The PPM header holds width, height and a largest value of 255, followed by raw RGB bytes,
       row after row, with no padding. */
    fprintf(out, "P6\n%d %d\n255\n", attributes.width, attributes.height);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            fputc((int)Channel(pixel, image->red_mask), out);
            fputc((int)Channel(pixel, image->green_mask), out);
            fputc((int)Channel(pixel, image->blue_mask), out);
        }
    /* The exit status is 1 when closing the file fails, for instance when buffered bytes can't be
       flushed; the image and the display are freed in either case. */
    const int failed = fclose(out) != 0;
    XDestroyImage(image);
    XCloseDisplay(display);
    return failed;
}

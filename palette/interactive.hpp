// The palette engine's interactive operations: the four commands of the
// menu, run by palette/runner with the parts that ask the user (the file
// selector, the length dialog) and tell the user (alerts, the busy cursor).
//
// Uses: palette/runner (the steps of the operations), palette/operations
// (the operations), formats/palformats (the parts of a bad palette's
// reason), palette/messages; filesel/selector (filesel_choose,
// filesel_set_filter, the sizes of its buffers); ui/input_dialog
// (dlg_input_number); ui/alert (alert_show, alert_message); gfx/cursor
// (gfx_mouse_cursor); palette/state (the slots whose bytes are kept),
// formats/pcx (the image viewed); ui/resource (the texts of the
// selector's quick filter buttons, kept across the view command).
#pragma once
#include <cstdint>

#include "filesel/selector.hpp"
#include "formats/fileio.hpp"
#include "formats/pcx.hpp"
#include "palette/runner.hpp"

// Shared with the file selector, which reads and changes them in place:
// pal_path the folder shown (then the chosen file's full path once the
// operation appends pal_name), pal_name the filter or proposed name in and
// the chosen name out. Written by the operations below and the selector;
// pal_path keeps its contents between operations (empty at start: the
// working folder).
extern char pal_path[FILESEL_PATH_SIZE];
extern char pal_name[FILESEL_NAME_SIZE];

// The four commands. Each runs one operation to its end through
// palette/runner on the program's engine, pal_engine; no result. The user
// is asked in the selector with the prompt "label N" for each image (filter
// "*.pcx") and each output (its default name proposed; Cancel skips it),
// "Load default palette" (filter "*.pal", then "pcx", "gpl", "act" and "hex"
// among the quick filters), and in the dialog "Palette Length"; Cancel at an
// image ends the list. Blend, Force and Augment ask for their images in the
// selector for many (filesel_choose_many): the files taken at once fill the
// slots from the one asked for on in their order, up to the operation's
// limit (files past it are named in an alert, "Room for N images; left
// out:"), each slot after the first showing its prompt and file ("Blender 2:
// b.pcx") on the work area's text line; the selector comes back for the slot
// after them unless the user ended the list (Done, Escape, Cancel). It
// remembers where its list was scrolled until the command ends. When files
// were given (pal_give_files), they are the images instead, and the list
// ends after them. Before an output or the palette file replaces a file,
// the alert "Replace NAME?" asks: Replace (Return or r), All (a: every file
// this command replaces from then on, without asking) or Skip (s or Escape:
// that file is not written; a skipped palette file is not written at all).
// Alerts
// tell "Well; I tried", a refused file (its reason, which also ends the
// list), a bad palette file ("Bad palette file", the end of the file name,
// the line and its problem) and a failure ("Can't read", "Can't write" or
// "Can't use", the end of the file name, the reason).
void pal_squeeze();
void pal_blend();
void pal_force();
void pal_augment();

// What the program above is told of the files the four commands write (the
// outputs and the palette file), through handlers it installs; each may be
// null. begin is called once per command, right before the first file it is
// about to write (a command that writes nothing does not call it); before
// once per file, after the user said it may be replaced: 0 (with the
// failure filled in) keeps that file from being written, told as "Can't
// write"; written once the file is in place.
struct PalWriteWatch {
    void *context;
    void (*begin)(void *context);
    int (*before)(void *context, const char *path, PalFailure *failure);
    void (*written)(void *context, const char *path);
};
// Installs the handlers (copied), or with null none.
void pal_set_write_watch(const PalWriteWatch *watch);

// How the four commands run: the run mode (palette/runner; all zero, as at
// start, is the program's own way) and keep_names 1 to propose each output
// under its input's name, with the extension of the output's format, in
// place of "S1.pcx" and its kind.
struct PalUiChoices {
    PalRunMode mode;
    int16_t keep_names;
};
void pal_set_choices(const PalUiChoices &choices);

// One output image the last command wrote, kept for the work area: the name
// and the bytes of the slot's input as it was loaded (its palette with the
// two low bits of each component cleared, as the engine keeps it), copied
// when its output is named, and of the output file as the runner's written
// hook hands it over (an output it does not hand over, a dithered one of the
// best-quality mode, read back from its file). The bytes are whole PCX files.
struct PalWritten {
    int16_t slot;
    char input_name[FILESEL_NAME_SIZE]; // without the folder
    char output_name[FILESEL_NAME_SIZE];
    PalBuffer input, output; // null when memory ran out
    int64_t input_size, output_size;
    int16_t frames; // an animated GIF's frames (input and output show the first), else 1
};

// The outputs the last of the four commands wrote, in the order written
// (slot order). Each command starts with none; the records stay until the
// next command or pal_forget_written.
int pal_written_count();
// Record i (0 to pal_written_count() - 1), or null outside.
const PalWritten *pal_written(int i);
// Frees the records (program end).
void pal_forget_written();

// Files the user gave before the program started (its command line), in
// their order. Each that cannot be opened for reading as a file, or whose
// path does not fit the selector's buffer, is named in an alert ("Can't
// read" or "Can't use", the end of its name, the reason) and left out; a
// relative path is taken from the working folder. Of the files left, one is
// kept for the next view command, which shows it without its selector;
// several are the image list of the next Blend, Force or Augment (not
// Squeeze): their image slots are filled from it in its order without the
// selector, and the list ends after it. Returns how many files were kept.
int pal_give_files(const char *const *paths, int count);

// The view command: asks for an image of any format (formats/images) in the
// selector with the prompt "View", its quick filters the image formats', and
// reads its pixels; a file given for the view (pal_give_files) is read
// instead of asking, once. The selector starts where the operations'
// selector would (pal_path) but on buffers of its own, and its filter and
// quick filters are put back afterwards, so the operations' folder, names
// and selector are as if nothing had been viewed; the engine state is not
// touched. Returns 1 with the image and its name (without the
// folder, cut to name_size), or 0 on cancel and when the file was refused or
// could not be read (an alert says so: "Not a 256 color pcx" as for the
// operations, "Can't show" with the reason for a file whose pixels cannot be
// decoded, "Can't read" for a failed read).
// An image of more than max_pixels pixels is read in bands into a copy
// reduced by step(width, height, count) (the sampling step at which the work
// area shows it, count being the palette entries shown), with the busy
// pointer while it decodes; memory then holds the file, one line and the
// reduced copy.
// *count (when not null) is set to the palette entries the image shows: up
// to the highest index a pixel of the whole image uses. *frames (when not
// null) is set to the file's frames: an animated GIF's (the image is its
// first frame), else 1.
struct PalViewFit {
    int64_t max_pixels;
    int (*step)(int width, int height, int count);
};
int pal_view_choose(FmtPcxImage *image, char *name, int name_size, const PalViewFit *fit = nullptr,
                    int *count = nullptr, int *frames = nullptr);

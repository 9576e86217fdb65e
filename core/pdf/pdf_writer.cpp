#include "pdf/pdf_writer.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "text/utf8.hpp"

namespace korvanta::pdf {
namespace {

constexpr double kPointsPerUnit = 0.75;

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct PngReader {
  const std::string& bytes;
  std::size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(r->bytes.data() + r->at, length, data);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

void setColor(cairo_t* cr, reports::Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void setDash(cairo_t* cr, const std::vector<double>& dash) {
  cairo_set_dash(cr, dash.empty() ? nullptr : dash.data(), static_cast<int>(dash.size()), 0);
}

// Fill then stroke the current path, as asked.
void paint(cairo_t* cr, const std::optional<reports::Rgb>& fill, const std::optional<reports::Rgb>& stroke, double width) {
  if (fill) {
    setColor(cr, *fill);
    if (stroke && width > 0) {
      cairo_fill_preserve(cr);
    } else {
      cairo_fill(cr);
    }
  }
  if (stroke && width > 0) {
    setColor(cr, *stroke);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

// The report faces as FreeType and cairo faces, released in the right order.
struct Faces {
  FT_Library ft = nullptr;
  std::array<FT_Face, reports::kFaceCount> faces{};
  std::array<cairo_font_face_t*, reports::kFaceCount> cairoFaces{};
  Faces() = default;
  Faces(const Faces&) = delete;
  Faces& operator=(const Faces&) = delete;
  ~Faces() {
    for (cairo_font_face_t* f : cairoFaces) {
      if (f) cairo_font_face_destroy(f);
    }
    for (FT_Face f : faces) {
      if (f) FT_Done_Face(f);
    }
    if (ft) FT_Done_FreeType(ft);
  }
  bool load(const reports::FontSet& fonts, std::string& error) {
    if (FT_Init_FreeType(&ft) != 0) {
      error = "the font engine could not start";
      return false;
    }
    for (std::size_t i = 0; i < reports::kFaceCount; ++i) {
      const std::string& bytes = fonts.at(static_cast<reports::Face>(i)).bytes();
      if (FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(bytes.data()), static_cast<FT_Long>(bytes.size()), 0,
                             &faces[i]) != 0) {
        error = std::string(reports::faceFile(static_cast<reports::Face>(i))) + ": not a TrueType font";
        return false;
      }
      cairoFaces[i] = cairo_ft_font_face_create_for_ft_face(faces[i], 0);
    }
    return true;
  }
};

// A surface and its context, released in the right order.
struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

void unhintedText(cairo_t* cr) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

void drawText(cairo_t* cr, const reports::TextOp& t, const reports::FontSet& fonts, cairo_font_face_t* face) {
  const reports::FontMetrics& m = fonts.at(t.face);  // the run's own face (see PageCanvas::text)
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  double x = t.x;
  for (std::size_t i = 0; i < t.text.size();) {
    const std::size_t start = i;
    const char32_t cp = text::nextCodePoint(t.text, i);
    glyphs.push_back({static_cast<unsigned long>(m.glyph(cp)), x, t.baseline});
    clusters.push_back({static_cast<int>(i - start), 1});
    x += m.advanceEm(cp) * t.size + t.ls * t.size;
  }
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, t.size);
  setColor(cr, t.color);
  cairo_show_text_glyphs(cr, t.text.data(), static_cast<int>(t.text.size()), glyphs.data(), static_cast<int>(glyphs.size()),
                         clusters.data(), static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
}

// Draws the page's operations in layout units on `cr`.
void replay(cairo_t* cr, const reports::DrawPage& page, const reports::FontSet& fonts, const Faces& faces) {
  int clips = 0;
  for (const reports::DrawOp& op : page.ops) {
    if (const auto* t = std::get_if<reports::TextOp>(&op)) {
      drawText(cr, *t, fonts, faces.cairoFaces[static_cast<std::size_t>(t->face)]);
    } else if (const auto* l = std::get_if<reports::LineOp>(&op)) {
      cairo_move_to(cr, l->x1, l->y1);
      cairo_line_to(cr, l->x2, l->y2);
      setDash(cr, l->dash);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      paint(cr, std::nullopt, l->color, l->width);
      setDash(cr, {});
    } else if (const auto* r = std::get_if<reports::RectOp>(&op)) {
      cairo_rectangle(cr, r->x, r->y, r->w, r->h);
      setDash(cr, r->dash);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      paint(cr, r->fill, r->stroke, r->width);
      setDash(cr, {});
    } else if (const auto* c = std::get_if<reports::CircleOp>(&op)) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, c->cx, c->cy, c->r, 0, 2 * 3.14159265358979323846);
      paint(cr, c->fill, c->stroke, c->width);
    } else if (const auto* p = std::get_if<reports::PathOp>(&op)) {
      for (const reports::PathStep& st : p->steps) {
        if (st.op == 'M') cairo_move_to(cr, st.x, st.y);
        if (st.op == 'L') cairo_line_to(cr, st.x, st.y);
        if (st.op == 'Z') cairo_close_path(cr);
      }
      cairo_set_line_cap(cr, p->round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, p->round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      paint(cr, p->fill, p->stroke, p->width);
    } else if (const auto* k = std::get_if<reports::ClipOp>(&op)) {
      cairo_save(cr);
      ++clips;
      cairo_rectangle(cr, k->x, k->y, k->w, k->h);
      cairo_clip(cr);
    } else if (std::holds_alternative<reports::UnclipOp>(op)) {
      if (clips > 0) {
        cairo_restore(cr);
        --clips;
      }
    } else if (const auto* im = std::get_if<reports::ImageOp>(&op)) {
      PngReader reader{im->png};
      cairo_surface_t* img = cairo_image_surface_create_from_png_stream(readPng, &reader);
      if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
        const int iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
        cairo_save(cr);
        cairo_translate(cr, im->x, im->y);
        cairo_scale(cr, im->w / iw, im->h / ih);
        cairo_set_source_surface(cr, img, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
      }
      cairo_surface_destroy(img);
    }
  }
  while (clips-- > 0) cairo_restore(cr);
}

}  // namespace

std::optional<std::string> pdfBytes(const reports::DrawDoc& doc, const reports::FontSet& fonts, std::string& error) {
  std::string out;
  Faces faces;
  if (!faces.load(fonts, error)) return std::nullopt;
  Canvas s;
  s.surface = cairo_pdf_surface_create_for_stream(appendBytes, &out, doc.width * kPointsPerUnit, doc.height * kPointsPerUnit);
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_TITLE, doc.title.c_str());
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_SUBJECT, doc.subject.c_str());
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_AUTHOR, doc.author.c_str());
  cairo_pdf_surface_set_metadata(s.surface, CAIRO_PDF_METADATA_CREATOR, doc.creator.c_str());
  s.cr = cairo_create(s.surface);
  cairo_t* cr = s.cr;
  unhintedText(cr);

  for (const reports::DrawPage& page : doc.pages) {
    cairo_save(cr);
    cairo_scale(cr, kPointsPerUnit, kPointsPerUnit);
    replay(cr, page, fonts, faces);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(s.cr);
  s.cr = nullptr;
  cairo_surface_finish(s.surface);
  if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) {
    error = std::string("the PDF could not be written (") + cairo_status_to_string(cairo_surface_status(s.surface)) + ")";
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> regionPng(const reports::DrawPage& page, const reports::FontSet& fonts, double x, double y, double w,
                                     double h, double scale, std::string& error) {
  Faces faces;
  if (!faces.load(fonts, error)) return std::nullopt;
  const int pw = static_cast<int>(std::ceil(w * scale)), ph = static_cast<int>(std::ceil(h * scale));
  if (pw <= 0 || ph <= 0) {
    error = "the picture is empty";
    return std::nullopt;
  }
  Canvas s;
  s.surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  s.cr = cairo_create(s.surface);
  cairo_t* cr = s.cr;
  unhintedText(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -x, -y);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  replay(cr, page, fonts, faces);
  cairo_surface_flush(s.surface);
  std::string out;
  if (cairo_surface_write_to_png_stream(s.surface, appendBytes, &out) != CAIRO_STATUS_SUCCESS) {
    error = "the picture could not be encoded";
    return std::nullopt;
  }
  return out;
}

}  // namespace korvanta::pdf

#pragma once

#include <wx/grid.h>

#include <map>
#include <utility>

/// Draws the bit cells exactly as the grid's standard text renderer does, and answers the
/// grid's size questions quickly. Fitting the columns asks for the size of every cell, and
/// drawing a cell measures its text twice to place it: measuring text is by far the dearest
/// part of a redraw. A bit text holds only the digits 0 and 1 and blanks; in a font whose 0
/// and 1 are equally wide (checked once per font), every bit text with the same number of
/// characters and blanks has the same size, so each such shape is measured once. Any other
/// text is measured and drawn as usual.
class BitTextRenderer : public wxGridCellStringRenderer
{
public:
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override;
    wxSize GetBestSize(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, int row, int col) override;
    wxGridCellRenderer* Clone() const override { return new BitTextRenderer(); }

    /// True when the two texts are known to take the same size in a cell: bit texts of the
    /// same shape, in a font already measured to have its 0 and 1 equally wide. A column
    /// whose cells only ever change to texts of the same size keeps its fitted width.
    bool SameSize(const wxString& one, const wxString& other) const;

private:
    using Shape = std::pair<size_t, size_t>; ///< characters, blanks

    /// The shape of a bit text in a font whose digits are equally wide; false for any
    /// other text, or in another font.
    bool ShapeOf(const wxString& text, const wxFont& font, wxDC& dc, Shape& shape);
    void Remeasure(const wxFont& font, wxDC& dc);

    wxFont MeasuredFont;
    bool DigitsEquallyWide = false;
    /// Best sizes in a cell, by shape.
    std::map<Shape, wxSize> SizeByShape;
    /// Text extents, by shape.
    std::map<Shape, wxSize> ExtentByShape;
};

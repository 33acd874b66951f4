#!/usr/bin/python3
"""Prints what a spreadsheet file holds, as JSON, for the tests: every cell
with its value and look, column widths, merges, page breaks and print setup."""
import json
import sys

import openpyxl


def colour(c):
    if c is None or c.type != "rgb" or c.rgb is None:
        return None
    return c.rgb[-6:].upper()


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    cells = {}
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.has_style:
                continue
            fill = None
            if cell.fill is not None and cell.fill.fill_type == "solid":
                fill = colour(cell.fill.fgColor)
            cells[cell.coordinate] = {
                "value": cell.value,
                "bold": bool(cell.font.b),
                "strike": bool(cell.font.strike),
                "font": cell.font.name,
                "size": cell.font.sz,
                "colour": colour(cell.font.color),
                "fill": fill,
                "border": colour(cell.border.left.color) if cell.border.left.style else None,
                "wrap": bool(cell.alignment.wrap_text),
                "valign": cell.alignment.vertical,
                "halign": cell.alignment.horizontal,
                "format": cell.number_format,
            }
    widths = {}
    for key, dimension in sheet.column_dimensions.items():
        if dimension.width:
            widths[key] = dimension.width
    result = {
        "cells": cells,
        "widths": widths,
        "merges": sorted(str(m) for m in sheet.merged_cells.ranges),
        "breaks": [b.id for b in sheet.row_breaks.brk],
        "titleRows": sheet.print_title_rows,
        "orientation": sheet.page_setup.orientation,
        "margins": [sheet.page_margins.left, sheet.page_margins.top, sheet.page_margins.right,
                    sheet.page_margins.bottom],
        "maxRow": sheet.max_row,
    }
    json.dump(result, sys.stdout, ensure_ascii=False)


main()

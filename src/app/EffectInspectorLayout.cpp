#include "app/EffectInspectorLayout.h"

#include <algorithm>

namespace ombrel
{

EffectInspectorLayout::EffectInspectorLayout (juce::Rectangle<int> area, int sideWidth, bool hasDescription,
                                              bool compact, bool hasModeRow)
{
    using std::min;
    using std::max;

    const int gap = compact ? 8 : 12;
    const int innerW = max (area.getWidth() - 40, 0);
    const int innerH = max (area.getHeight() - 40, 0);
    const int left = area.getX() + 20;
    const int top = area.getY() + 20;

    const int sideW = min (innerW, sideWidth - 20);
    const int separator = min (innerW - sideW, 25);
    const int contentX = left + sideW + separator;
    const int contentW = innerW - sideW - separator;

    const int headerH = min (innerH, 34);
    const int rest = innerH - headerH;

    const int c = min (contentW, 32);
    close = { left + innerW - (c + (32 - c) / 2), top + (headerH - 32) / 2, 32, 32 };
    title = { contentX, top, (contentW - c) - min (contentW - c, 12), headerH };

    const int r = min (sideW, 138);
    changeEffect = { left - (138 - r) / 2, close.getY(), 138, 32 };

    const int r2 = min (sideW - r, 94);
    power = { left + sideW - (r2 + (94 - r2) / 2), top - (34 - headerH) / 2, 94, 34 };

    side = { left, top + headerH + min (rest, 12), sideW, rest - min (rest, 12) };

    const int descH = compact || ! hasDescription ? 0 : min (rest, 26);
    int remaining = rest - descH;
    const int g = min (remaining, gap);
    int rowY = top + headerH + descH + g;
    remaining -= g;

    const int rowH = min (remaining, 32);
    remaining -= rowH;
    help = { contentX, rowY + remaining, 32, rowH };
    modelFile = { contentX, rowY + remaining, contentW, rowH };
    remaining -= min (remaining, gap);

    if (hasModeRow)
    {
        const int modeH = min (remaining, 29);
        modeRow = { contentX, rowY, contentW, modeH };
        remaining -= modeH;
        const int g2 = min (remaining, gap);
        rowY += modeH + g2;
        remaining -= g2;
    }

    controls = { contentX, rowY, contentW, remaining };
}

} // namespace ombrel

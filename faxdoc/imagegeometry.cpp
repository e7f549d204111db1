/*
 * Settles how an image is fitted to the fax page: the resolution first, as the scaling flags
 * depend on it, then doubling or halving, then the centring offset.
 */
#include "faxreader.h"

void ChooseResolutionFromImage(ConverterState &state, double linesPerInch)
{
    if (!state.resolutionFromImage)
        return;
    // Only the first page decides, so that every page of the fax has the same resolution.
    state.resolutionFromImage = false;
    if (linesPerInch > 0)
        state.fine = linesPerInch >= kFineFromLinesPerInch;
}

void ComputeImageGeometry(ConverterState &state, std::uint32_t imageWidth,
                          ImageResolution resolution)
{
    ChooseResolutionFromImage(state, resolution.y);
    const bool standard = !state.fine;
    const bool finePixels = resolution.x >= kFineFromLinesPerInch;
    // The margin is compared first so that the subtraction cannot wrap, and 2ull keeps the doubled
    // image width from overflowing.
    state.doubleWidth = (state.options & cvoDoubleWidth) && standard && !finePixels
            && state.width >= state.leftMargin
            && state.width - state.leftMargin >= 2ull * imageWidth;
    // A known vertical resolution overrides cvoHalfHeight.
    if (resolution.y > 0) {
        const bool fineRows = resolution.y >= kFineFromLinesPerInch;
        state.halfHeight = standard && fineRows;
        state.doubleHeight = state.fine && !fineRows;
    } else {
        state.halfHeight = (state.options & cvoHalfHeight) && standard && !state.doubleWidth;
        state.doubleHeight = false;
    }
    state.centreOffset = 0;
    // With a page width of 1728 and an undoubled image of 1000 pixels, the offset is 728 / 16 =
    // 45.
    if ((state.options & cvoCenterImage) && imageWidth < state.width
        && state.width - imageWidth > 15) {
        if (state.doubleWidth)
            state.centreOffset = (state.width - 2 * imageWidth) / 32;
        else
            state.centreOffset = (state.width - imageWidth) / 16;
    }
}

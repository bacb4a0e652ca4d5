/*
 * Fill and Advance do nothing here; the object only carries its name.
 */
#include "game/StarField.h"

CPStarField::CPStarField() : CPRenderObject("Stars") {}

void CPStarField::Fill(float, float, float, float, int32_t) {}

void CPStarField::Advance(float, float) {}

// Opaque and unlit: the first texture times the vertex colour, as it is. For objects that carry their own
// light (and for scenes without lights).
texture tex0;

technique Flat
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = TRUE;
        ZWriteEnable     = TRUE;
        AlphaBlendEnable = FALSE;
        CullMode         = CCW;

        Texture[0]   = <tex0>;
        ColorOp[0]   = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0]   = SelectArg1;
        AlphaArg1[0] = Texture;
        ColorOp[1]   = Disable;
        AlphaOp[1]   = Disable;
    }
}

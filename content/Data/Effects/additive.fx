// Glow: unlit, added onto what is behind it; writes no depth, so glows never hide each other.
texture tex0;

technique Additive
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = TRUE;
        ZWriteEnable     = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend         = SrcAlpha;
        DestBlend        = One;
        CullMode         = None;

        Texture[0]   = <tex0>;
        ColorOp[0]   = Modulate;
        ColorArg1[0] = Texture;
        ColorArg2[0] = Diffuse;
        AlphaOp[0]   = Modulate;
        AlphaArg1[0] = Texture;
        AlphaArg2[0] = Diffuse;
        ColorOp[1]   = Disable;
        AlphaOp[1]   = Disable;
    }
}

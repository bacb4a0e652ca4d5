// The default effect, and the one every missing or broken effect falls back to: lit and opaque, the
// first texture modulated by the lit vertex colour.
texture tex0;

technique Simple
{
    pass P0
    {
        Lighting              = TRUE;
        DiffuseMaterialSource = Color1;
        AmbientMaterialSource = Color1;
        ZEnable               = TRUE;
        ZWriteEnable          = TRUE;
        AlphaBlendEnable      = FALSE;
        CullMode              = CCW;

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

// The star field: sprites of the star atlas, unlit, added onto what is behind them by the texture's alpha.
// The texture alone gives colour and brightness; no depth is written, so stars never hide each other.
texture tex0;

technique Stars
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
        ColorOp[0]   = SelectArg1;
        ColorArg1[0] = Texture;
        AlphaOp[0]   = SelectArg1;
        AlphaArg1[0] = Texture;
        ColorOp[1]   = Disable;
        AlphaOp[1]   = Disable;
    }
}

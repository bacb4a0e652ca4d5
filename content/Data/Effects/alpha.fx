// See-through: unlit, blended over what is behind it by the texture's and the vertex colour's alpha (the
// "fade" vertex effect lowers the latter).
texture tex0;

technique Alpha
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = TRUE;
        ZWriteEnable     = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend         = SrcAlpha;
        DestBlend        = InvSrcAlpha;
        CullMode         = CCW;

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

// Interface elements: flat, blended by alpha, drawn over everything in screen pixels, no depth at all.
texture tex0;

technique Interface
{
    pass P0
    {
        Lighting         = FALSE;
        ZEnable          = FALSE;
        ZWriteEnable     = FALSE;
        AlphaBlendEnable = TRUE;
        SrcBlend         = SrcAlpha;
        DestBlend        = InvSrcAlpha;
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
        MinFilter[0] = Point;
        MagFilter[0] = Point;
        AddressU[0]  = Clamp;
        AddressV[0]  = Clamp;
    }
}

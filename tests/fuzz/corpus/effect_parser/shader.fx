// Shader code: refused with the line of the function.
texture tex0;
sampler s0 = sampler_state { Texture = <tex0>; };

float4 PS(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(s0, uv);
}

technique T { pass P { PixelShader = compile ps_2_0 PS(); } }
